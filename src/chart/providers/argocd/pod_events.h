#pragma once
// The recent events of a pod, as the stuck diagnostics print them: one
// "TIME   REASON   MESSAGE" line each, oldest first, columns aligned.
//
// kubectl's own time sort and columns only know the old `lastTimestamp`;
// events written through the newer event API (the scheduler's
// FailedScheduling, the usual reason a pod stays Pending) leave it empty and
// carry `eventTime` instead, so the query prints both and the time is picked
// here.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::chart::argocd {

// The jsonpath template of the events query: lastTimestamp, eventTime, reason
// and message, tab-separated, one line per event.
extern const char* const kPodEventsTemplate;

struct PodEvent {
  std::string Time;  // RFC 3339 in whole seconds; empty when the event has no time (shown "<unknown>")
  std::string Reason;
  std::string Message;
};

// Events of the query's output in time order (stable: same-second events keep
// the server's order). A line without the four fields continues the previous
// event's message (a message with a line break); fields are in the form the
// terminal shows (see ForDisplay).
std::vector<PodEvent> ParsePodEvents(std::string_view output);

// The last `count` events as aligned lines without a line end, each column as
// wide as its widest cell plus three spaces (the last column unpadded).
std::vector<std::string> RecentEventLines(const std::vector<PodEvent>& events, size_t count);

}  // namespace nimbrel::chart::argocd

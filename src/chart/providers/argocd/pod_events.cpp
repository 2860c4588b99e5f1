#include "chart/providers/argocd/pod_events.h"

#include <algorithm>

#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/output_lines.h"
#include "shared/text/strings.h"
#include "shared/ui/width.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::text::TrimSpace;

constexpr size_t kColumnGap = 3;
constexpr size_t kWholeSeconds = 19;  // "2006-01-02T15:04:05"

// jsonpath prints an absent timestamp as nothing and a null one as "null".
bool Absent(std::string_view value) { return value.empty() || value == "null"; }

// The old timestamp when there is one, else the event time cut to whole
// seconds: both are UTC ("...Z"), so the texts sort like the times. Nothing
// when the event has neither: it sorts first.
std::string EventTime(std::string_view last_timestamp, std::string_view event_time) {
  if (!Absent(last_timestamp)) return std::string(last_timestamp);
  if (!Absent(event_time)) {
    if (event_time.size() > kWholeSeconds && event_time.back() == 'Z') {
      return std::string(event_time.substr(0, kWholeSeconds)) + "Z";
    }
    return std::string(event_time);
  }
  return {};
}

std::string Shown(const std::string& time) { return time.empty() ? "<unknown>" : time; }

std::string Padded(const std::string& cell, size_t width) {
  return cell + std::string(width - shared::ui::DisplayWidth(cell) + kColumnGap, ' ');
}

}  // namespace

const char* const kPodEventsTemplate =
    R"(jsonpath={range .items[*]}{.lastTimestamp}{"\t"}{.eventTime}{"\t"}{.reason}{"\t"}{.message}{"\n"}{end})";

std::vector<PodEvent> ParsePodEvents(std::string_view output) {
  std::vector<PodEvent> events;
  for (std::string_view line : SplitOn(output, '\n')) {
    const auto fields = SplitOn(line, '\t');
    if (fields.size() < 4) {
      if (!events.empty() && !TrimSpace(line).empty()) {
        events.back().Message = ForDisplay(events.back().Message + " " + std::string(TrimSpace(line)));
      }
      continue;
    }
    // A tab inside the message splits it further: those parts belong to it.
    const size_t message_start = static_cast<size_t>(fields[3].data() - line.data());
    events.push_back(PodEvent{ForDisplay(EventTime(TrimSpace(fields[0]), TrimSpace(fields[1]))),
                              ForDisplay(TrimSpace(fields[2])), ForDisplay(TrimSpace(line.substr(message_start)))});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const PodEvent& a, const PodEvent& b) { return a.Time < b.Time; });
  return events;
}

std::vector<std::string> RecentEventLines(const std::vector<PodEvent>& events, size_t count) {
  const auto first = events.size() > count ? events.end() - static_cast<std::ptrdiff_t>(count) : events.begin();
  size_t time_width = 0;
  size_t reason_width = 0;
  for (auto it = first; it != events.end(); ++it) {
    time_width = std::max(time_width, shared::ui::DisplayWidth(Shown(it->Time)));
    reason_width = std::max(reason_width, shared::ui::DisplayWidth(it->Reason));
  }
  std::vector<std::string> lines;
  for (auto it = first; it != events.end(); ++it) {
    lines.push_back(Padded(Shown(it->Time), time_width) + Padded(it->Reason, reason_width) + it->Message);
  }
  return lines;
}

}  // namespace nimbrel::chart::argocd

#pragma once
// How a run ended, decided once where it ends and carried up in the error's
// kind. Every layer above asks EndingOf instead of reading texts or asking
// contexts again, so the exit status, the error report, a phase summary and
// a JSON document cannot disagree.

#include <optional>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::shared {

enum class Ending {
  kFinished,      // no error
  kFailed,        // anything not named below
  kDeclined,      // the user said no
  kInterrupted,   // the user interrupted the run (a signal, Ctrl+C at a prompt)
  kDeadline,      // a deadline of ours for a whole phase or wait passed
  kTimeLimit,     // one program did not answer within its time limit
  kOutputClosed,  // nobody reads our output any more
};

// A capability of error kinds that decide an ending. A kind that answers
// nothing leaves the decision to the rest of the chain (a failed run whose
// cause says why it was ended).
class EndsRun {
 public:
  virtual ~EndsRun() = default;
  [[nodiscard]] virtual std::optional<Ending> RunEnding() const = 0;
};

// The first ending named along `err`'s chain; kFailed when none is.
Ending EndingOf(const Error& err);
Ending EndingOf(const Status& status);

// "finished", "failed", "declined", "interrupted", "deadline", "time-limit",
// "output-closed": the words JSON documents and the run log use.
std::string_view EndingName(Ending ending);

// Whether the run was stopped from outside (interrupted, or its output
// closed): every step ends there, nothing is retried, nothing more is asked.
bool StoppedFromOutside(Ending ending);

}  // namespace nimbrel::shared

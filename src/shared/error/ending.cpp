/*
 * Reduces an error chain to one ending by asking each kind in turn, outermost first, and gives
 * endings their words.
 */
#include "shared/error/ending.h"

namespace nimbrel::shared {

Ending EndingOf(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    // A plain error's kind is null and the cast then yields null, so Wrap("x", Declined()) falls
    // through to its cause and gives kDeclined.
    if (const auto* ends = dynamic_cast<const EndsRun*>(e->kind())) {
      if (auto ending = ends->RunEnding()) return *ending;
    }
  }
  return Ending::kFailed;
}

Ending EndingOf(const Status& status) { return status ? Ending::kFinished : EndingOf(status.error()); }

std::string_view EndingName(Ending ending) {
  switch (ending) {
    case Ending::kFinished: return "finished";
    case Ending::kFailed: return "failed";
    case Ending::kDeclined: return "declined";
    case Ending::kInterrupted: return "interrupted";
    case Ending::kDeadline: return "deadline";
    case Ending::kTimeLimit: return "time-limit";
    case Ending::kOutputClosed: return "output-closed";
  }
  // Reached only by a value outside the enumerators.
  return "failed";
}

bool StoppedFromOutside(Ending ending) { return ending == Ending::kInterrupted || ending == Ending::kOutputClosed; }

}  // namespace nimbrel::shared

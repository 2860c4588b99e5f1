#pragma once
// How long a program may run before it is taken as not answering and its
// process group is ended. Call sites say only what kind of run theirs is
// (ExecuteOptions::Limit); the durations live here, once.

#include <chrono>
#include <string>

#include "shared/exec/command_executor.h"

namespace nimbrel::shared::exec {

struct TimeLimits {
  Duration Quick = std::chrono::seconds(30);    // TimeLimit::kQuick
  Duration Cluster = std::chrono::seconds(60);  // TimeLimit::kCluster

  // The limits every executor of this process applies while the guard
  // lives (the program's own test seam shortens them); the defaults above
  // otherwise.
  static TimeLimits Current();
  class Installed;
};

class TimeLimits::Installed {
 public:
  explicit Installed(TimeLimits limits);
  ~Installed();
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  TimeLimits previous_;
};

// The limit one run gets: its own Timeout when it has one, else its kind's;
// zero (none of ours) for a long step and for an attached run, where the
// user is at the program's controls.
Duration TimeLimitOf(const ExecuteOptions& options);

// "docker ps did not answer within 30s": the program and its first argument
// when that is a word (a flag, and the value that may follow it, is left
// out), typed ErrCommandFailed with Ending::kTimeLimit.
Error NoAnswer(const ExecuteOptions& options, Duration limit);

}  // namespace nimbrel::shared::exec

#pragma once
// What every cluster command shares: the group's persistent flags, the
// pre-run steps and the error wrapper around each action.

#include <functional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/cluster/flags.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

// Binds --verbose/-v, --force/-f and --dry-run to a CommonFlags record (the
// values stay inside the flags when it holds none).
class FlagManager {
 public:
  explicit FlagManager(CommonFlags* common) : common_(common) {}
  void AddCommonFlags(cli::Command& cmd);

 private:
  CommonFlags* common_;
};

using Action = std::function<shared::Status(const std::vector<std::string>& args)>;

// Runs the action; an error gets the styled report and ends the command with
// status 1. Errors naming a missing thing, a failed creation, a bad cluster
// name or node count are also returned, so that the caller prints the extra
// "Error: " line; the others end the process here after the report.
cli::Hook WrapCommandWithCommonSetup(Action action);

// True for the errors whose text is repeated on an "Error: " line.
bool ShowsErrorLine(const shared::Error& err);

// The group's persistent pre-run: logo (except for the group itself, whose
// action shows it) and the prerequisite check.
shared::Status ClusterPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& args);

}  // namespace nimbrel::cmd

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/run_context.h"
#include "cmd/version_info.h"
#include "shared/exec/run_log.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

// The whole program: runs one command and returns the process exit status.
// An error that comes back is printed as "Error: <text>" on stderr (status 1).
int Main(int argc, char** argv);

// Runs the command `args` select in the tree `root` under `run`.
shared::Status Execute(cli::Command& root, const std::vector<std::string>& args, const RunContext& run);

// The exit status for how a run ended, after the last words it needs:
// "Error: <text>" on stderr for a failure nobody reported, the cancellation
// line for an interruption nobody reported, a failed write to stdout; and
// for any failure, "Log: <path>" as the last line when programs ran.
int ExitStatus(const shared::Status& status, const shared::exec::RunLog* log);

// Whether `args` select a command that only looks (`doctor`, `status`): no temporary
// or log directory is made for it and no run log kept.
bool OnlyLooks(cli::Command& root, const std::vector<std::string>& args);

// The root command `nimbrel` with every group attached.
std::unique_ptr<cli::Command> GetRootCmd(const VersionInfo& version_info);

}  // namespace nimbrel::cmd

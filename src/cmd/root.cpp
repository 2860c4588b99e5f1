#include "cmd/root.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "cli/execute.h"
#include "cmd/bootstrap/bootstrap_command.h"
#include "cmd/chart/chart_command.h"
#include "cmd/closed_output_watcher.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/dev/dev_command.h"
#include "cmd/doctor/doctor_command.h"
#include "cmd/leftovers.h"
#include "cmd/output_flag.h"
#include "cmd/status/status_command.h"
#include "cmd/support_bundle/support_bundle_command.h"
#include "cmd/terminal_stream.h"
#include "shared/context/context.h"
#include "shared/context/signals.h"
#include "shared/error/outcome.h"
#include "shared/exec/run_log.h"
#include "shared/system/system_service.h"
#include "shared/text/errno_text.h"
#include "shared/text/sanitize.h"
#include "shared/ui/logo.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kRootLongHelp =
    "Nimbrel CLI - Interactive Kubernetes Platform Bootstrapper\n\n"
    "Nimbrel CLI replaces the shell scripts with a modern, interactive terminal UI\n"
    "for managing Nimbrel Kubernetes deployments. Built following best practices\n"
    "for CLI design with wizard-style interactive prompts.\n\n"
    "Key Features:\n"
    "  - Interactive Wizard - Step-by-step guided setup\n"
    "  - Cluster Management - K3d, Kind, and cloud provider support\n"
    "  - Helm Integration - App-of-Apps pattern with ArgoCD\n"
    "  - Developer Tools - Telepresence intercepts and scaffold deployments\n"
    "  - Prerequisite Checking - Validates tools before running\n\n"
    "The CLI provides both interactive modes for new users and flag-based\n"
    "operation for automation and power users.";

std::unique_ptr<cli::Command> buildRootCommand(const VersionInfo& version_info) {
  auto root = std::make_unique<cli::Command>("nimbrel");
  root->short_help = "Nimbrel CLI - Kubernetes cluster bootstrapping and development tools";
  root->long_help = kRootLongHelp;
  root->version = fmt::format("{} ({}) built on {}", version_info.Version, version_info.Commit, version_info.Date);
  root->run = [](cli::Command& cmd, const std::vector<std::string>&) -> shared::Status {
    shared::ui::ShowLogo();
    cmd.Help();
    return shared::Ok();
  };
  // Read by name by the commands that honour them; groups that declare their
  // own --verbose shadow this one.
  auto& flags = root->PersistentFlags();
  flags.Bool(nullptr, "verbose", "v", false, "Enable verbose output");
  flags.Bool(nullptr, "silent", "", false, "Suppress all output except errors");
  root->flag_error = DocumentOnFlagError();

  AddClusterCommand(*root);
  root->AddCommand(GetChartCmd());
  root->AddCommand(GetBootstrapCmd());
  root->AddCommand(GetDevCmd());
  root->AddCommand(GetDoctorCmd());
  root->AddCommand(GetStatusCmd());
  root->AddCommand(GetSupportBundleCmd());
  return root;
}

}  // namespace

std::unique_ptr<cli::Command> GetRootCmd(const VersionInfo& version_info) { return buildRootCommand(version_info); }

shared::Status Execute(cli::Command& root, const std::vector<std::string>& args, const RunContext& run) {
  TerminalStream out;
  return cli::Execute(root, args, out, std::cerr, run);
}

namespace {

// How the run ended, in exit-status terms, after the last words it needs.
int exitStatusOf(const shared::Status& status) {
  // Output that could not be written stopped the run, whatever it returned.
  if (const int err = shared::ui::Terminal::Get().WriteError(); err != 0) {
    std::fprintf(stderr, "Error: write /dev/stdout: %s\n", shared::text::ErrnoText(err).c_str());
    return 1;
  }
  if (status) return 0;
  const shared::Error& err = status.error();
  if (const int code = shared::ReportedExitCode(err); code >= 0) return code;
  switch (shared::EndingOf(err)) {
    case shared::Ending::kInterrupted:
      // Nobody reported it on the way up: say what happened, once.
      shared::ui::Println();
      shared::ui::Info("Operation cancelled by user.");
      return 1;
    case shared::Ending::kOutputClosed:
      return 1;  // nobody is reading
    default:
      break;
  }
  std::fprintf(stderr, "Error: %s\n", shared::text::ForTerminal(err.message()).c_str());
  return 1;
}

}  // namespace

bool OnlyLooks(cli::Command& root, const std::vector<std::string>& args) {
  auto found = cli::Find(root, args);
  if (!found || found->command->Parent() != &root) return false;
  return found->command->Name() == "doctor" || found->command->Name() == "status";
}

int ExitStatus(const shared::Status& status, const shared::exec::RunLog* log) {
  std::fflush(stdout);
  int code = exitStatusOf(status);
  // A failed command's last line points at what its programs said.
  if (code != 0 && log != nullptr) {
    if (auto path = log->Path()) std::fprintf(stderr, "Log: %s\n", path->c_str());
  }
  // Error output that could not be written is a failure too.
  if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) code = 1;
  return code;
}

int Main(int argc, char** argv) {
  // A reader that goes away (`nimbrel ... | head -1`) must not kill us
  // mid-run with files and programs left behind: the write fails with EPIPE
  // instead, and the run stops the way it does on a signal. Programs we
  // start get the default action back.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A command that only looks makes no directory and keeps no log: what it
  // finds missing it reports, it does not mend.
  std::shared_ptr<shared::exec::RunLog> log;
  // One tree for the whole run: it decides what is made before the command
  // runs, then runs it.
  const auto root = GetRootCmd(kDefaultVersionInfo);
  if (!OnlyLooks(*root, args)) {
    const auto system = shared::system::NewSystemService();
    if (auto done = system.Initialize(); !done) {
      std::fprintf(stderr, "Warning: initialization failed: %s\n", done.error().message().c_str());
    } else if (!done->created_temp_dir.empty()) {
      std::fprintf(stderr, "Warning: the temporary directory %s did not exist: created it (mode 0700)\n",
                   shared::text::ForTerminal(done->created_temp_dir).c_str());
    }
    // A killed run removed nothing; its files (secrets among them) go now.
    RemoveLeftoversOfEndedRuns();
    log = std::make_shared<shared::exec::RunLog>(system.GetLogDirectory(), args);
  }
  const shared::exec::RunLog::Installed logging(log);

  // SIGINT, SIGTERM and SIGHUP cancel the root context: every program
  // running under it is ended, every call returns, and destructors remove
  // what the run created before the process ends here with status 1. Output
  // nobody can read any more ends the run the same way.
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  RunContext run;
  run.document = NewDocumentRun();
  // The test seams, read here only; the run's context and record hand them
  // to every part of the run.
  auto wait_timings = WaitTimingsFromEnvironment(std::getenv("NIMBREL_TEST_WAIT_TIMINGS"));
  if (!wait_timings) return ExitStatus(shared::Fail(wait_timings.error()), nullptr);
  run.wait_timings = *wait_timings;
  auto time_limits = TimeLimitsFromEnvironment(std::getenv("NIMBREL_TEST_TIME_LIMITS"));
  if (!time_limits) return ExitStatus(shared::Fail(time_limits.error()), nullptr);
  run.ctx = shared::exec::WithTimeLimits(ctx, *time_limits);
  auto status_interval = StatusIntervalFromEnvironment(std::getenv("NIMBREL_TEST_STATUS_INTERVAL"));
  if (!status_interval) return ExitStatus(shared::Fail(status_interval.error()), nullptr);
  run.status_interval = *status_interval;
  const shared::SignalWatcher on_signal([&cancel = cancel](int) { cancel.Cancel(shared::SignalInterruption()); });
  auto& terminal = shared::ui::Terminal::Get();
  terminal.SetFailureHandler([&cancel = cancel](int) { cancel.Cancel(shared::OutputClosed()); });
  std::atomic<bool> stderr_lost{false};
  shared::Status status;
  {
    // Watched while the command runs: a reader that leaves once it is over
    // has missed nothing.
    const ClosedOutputWatcher on_closed_output([&cancel = cancel, &terminal, &stderr_lost](int fd) {
      if (fd == STDOUT_FILENO) {
        terminal.OutputLost(EPIPE);
      } else {
        stderr_lost = true;
        cancel.Cancel(shared::OutputClosed());
      }
    });
    status = Execute(*root, args, run);
  }
  FinishDocument(*run.document, status);
  const int code = ExitStatus(status, log.get());
  terminal.SetFailureHandler({});  // the terminal outlives this run's context
  return stderr_lost ? 1 : code;
}

}  // namespace nimbrel::cmd

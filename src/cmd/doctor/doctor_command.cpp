/*
 * Runs the checks behind `nimbrel doctor` and turns their report into output and an exit status.
 * The run closure first settles whether standard output is kept for a JSON document, then collects
 * the report, then prints it as a document or a table. A report that is not ready is still printed
 * before the run fails, so the findings and the failing status reach the caller together.
 */
#include "cmd/doctor/doctor_command.h"

#include <chrono>

#include <fmt/format.h>

#include "chart/prerequisites/chart_tool_environment.h"
#include "cli/args.h"
#include "cmd/output_flag.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "doctor/doctor.h"
#include "doctor/doctor_document.h"
#include "doctor/doctor_table.h"
#include "shared/error/outcome.h"
#include "shared/system/system_service.h"
#include "shared/text/go_format.h"
#include "shared/ui/spinner.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kDoctorLongHelp =
    "Check everything the other commands need, at once, without changing anything:\n"
    "every tool (found or missing, its version, which command groups can run),\n"
    "whether the Docker daemon answers, memory, the host ports a new cluster would\n"
    "get, the run log directory, and the k3d clusters with their kube contexts.\n"
    "Each problem is shown with the command or instruction that fixes it.\n\n"
    "Exits with status 0 when everything bootstrap needs is present, 1 otherwise.\n\n"
    "Examples:\n"
    "  nimbrel doctor\n"
    "  nimbrel doctor -o json";

struct DoctorFlags {
  std::string Output;
  TargetFlags Target;
};

shared::Result<doctor::DoctorReport> runChecks(const cli::Command& cmd, bool document, const DoctorFlags& flags) {
  doctor::DoctorOptions options;
  options.kube_context = flags.Target.KubeContext;
  options.env = chart::prerequisites::DefaultChartToolEnvironment(GetRunContext(cmd).ctx);
  options.log_dir = shared::system::NewSystemService().GetLogDirectory();
  // Leaves before the spinner exists, so a JSON run shows neither its progress nor the timing
  // line.
  if (document) return doctor::RunDoctor(options);
  const auto started = std::chrono::steady_clock::now();
  shared::ui::Spinner spinner("Checking tools, Docker, memory, ports and clusters...");
  auto report = doctor::RunDoctor(options);
  // Cut to whole milliseconds, not rounded: 1234.9 ms becomes 1234 ms.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  spinner.Info(fmt::format("Checked in {}", shared::text::go_duration(took)));
  return report;
}

}  // namespace

std::unique_ptr<cli::Command> GetDoctorCmd() {
  auto cmd = std::make_unique<cli::Command>("doctor");
  cmd->short_help = "Check tools, Docker, memory, ports and clusters";
  cmd->long_help = kDoctorLongHelp;
  // The wrapper makes `nimbrel doctor extra -o json` end with a JSON error document although the
  // argument is refused.
  cmd->args = DocumentOnArgsError(cli::NoArgs());
  auto flags = std::make_shared<DoctorFlags>();
  AddOutputFlag(cmd->Flags(), flags->Output);
  // The doctor only looks: --allow-context has nothing to allow here.
  AddTargetFlags(cmd->Flags(), flags->Target, /*changes_cluster=*/false);
  cmd->run = [flags](cli::Command& self, const std::vector<std::string>&) -> shared::Status {
    // Must come before the checks: a failure in them then already has an ending document to be
    // reported in.
    const bool document = TakeStdoutForDocument(self, flags->Output);
    auto report = runChecks(self, document, *flags);
    if (!report) return shared::Fail(report.error());
    if (document) {
      shared::ui::Terminal::Get().WriteDocument(doctor::DoctorDocument(*report));
    } else {
      doctor::ShowDoctorReport(*report);
    }
    if (report->Ready()) return shared::Ok();
    // Carries its own exit status, so ExitStatus returns 1 without adding an `Error:` line under
    // the report already shown.
    return shared::Fail(shared::Reported(1, shared::Error("bootstrap cannot run yet")));
  };
  return cmd;
}

}  // namespace nimbrel::cmd

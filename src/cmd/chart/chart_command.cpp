/*
 * Builds the chart command group and its install subcommand. A pre-run step set on the group shows
 * the logo and checks prerequisites; install then validates the mode flags, turns its flags into a
 * request, chooses the target and starts the installation workflow. What the user asked for
 * travels in the request, while the target, executor factory, timings and tools travel in the
 * workflow options. Results of choosing a target and of installing pass through the global error
 * handler.
 */
#include "cmd/chart/chart_command.h"

#include <fmt/format.h>

#include "chart/models/installation_request.h"
#include "chart/prerequisites/chart_tool_environment.h"
#include "chart/prerequisites/installer.h"
#include "chart/services/chart_service.h"
#include "cmd/group_help.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "config/repository_url.h"
#include "shared/report/error_handler.h"
#include "shared/ui/logo.h"

namespace nimbrel::cmd {
namespace {

// The install command's flags, bound at build time.
struct InstallFlags {
  bool Force = false;
  bool DryRun = false;
  std::string GitHubRepo;
  std::string GitHubBranch;
  std::string CertDir;
  std::string DeploymentMode;
  bool NonInteractive = false;
  TargetFlags Target;
};

constexpr const char* kChartLong =
    "Chart Management - Install and manage ArgoCD\n\n"
    "This command group provides ArgoCD chart lifecycle management:\n"
    "  • install - Install ArgoCD on a cluster\n\n"
    "Requires an existing cluster created with 'nimbrel cluster create'.\n\n"
    "Examples:\n"
    "  nimbrel chart install\n"
    "  nimbrel chart install my-cluster";

constexpr const char* kInstallLong =
    "Install ArgoCD and app-of-apps on a Kubernetes cluster\n\n"
    "This command installs:\n"
    "1. ArgoCD (version 8.2.7) with custom values\n"
    "2. App-of-apps from GitHub repository (configurable)\n\n"
    "The cluster must exist before running this command.\n"
    "Certificates are automatically regenerated during installation.\n\n"
    "Examples:\n"
    "  nimbrel chart install                                    # Interactive mode (default)\n"
    "  nimbrel chart install my-cluster                        # Install on specific cluster\n"
    "  nimbrel chart install --deployment-mode=oss-tenant     # Skip deployment selection\n"
    "  nimbrel chart install --deployment-mode=saas-shared --non-interactive  # Full CI/CD mode\n"
    "  nimbrel chart install --github-branch develop          # Use develop branch";

constexpr const char* kModeHelp = "Deployment mode: oss-tenant, saas-tenant, saas-shared (skips deployment selection)";
constexpr const char* kNonInteractiveHelp = "Skip all prompts, use existing helm-values.yaml";

// Runs ahead of the command's own action, and its status is that of the prerequisite check, or
// success when a context was named and the check is left for later.
shared::Status chartPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& /*args*/) {
  const shared::Context& ctx = GetRunContext(cmd).ctx;
  // The bare group runs ShowLogoAndHelp, so showing the logo for it here would repeat it. The
  // comparison relies on the exact usage text "chart" given in GetChartCmd; install has a
  // different one.
  if (cmd.use != "chart") shared::ui::ShowLogoWithContext(ctx);
  // A chosen context is checked inside the installation, once it is known
  // whether the certificates are this machine's business.
  if (!cmd.Flags().GetString("kube-context").value_or("").empty()) return shared::Ok();
  return chart::prerequisites::NewInstaller(NewToolEnvironment(cmd)).CheckAndInstallNonInteractive(ctx, false);
}

// The root's --verbose, else the command's own, else off.
bool verboseFlag(const cli::Command& cmd) {
  // A root value of false is still a value and is returned, so the command's own flag counts only
  // if the root's cannot be read.
  if (auto root = cmd.Root().PersistentFlags().GetBool("verbose")) return *root;
  return cmd.Flags().GetBool("verbose").value_or(false);
}

// Copies the flags into a request that no longer depends on them. The target flags are left out on
// purpose of the request: they are resolved by ChooseRunTarget and reach the workflow through its
// options. A new install flag needs a line here to have an effect on the request.
chart::InstallationRequest requestFromFlags(const InstallFlags& flags, const std::vector<std::string>& args,
                                            bool verbose) {
  chart::InstallationRequest req;
  req.Args = args;
  req.Force = flags.Force;
  req.DryRun = flags.DryRun;
  req.Verbose = verbose;
  req.GitHubRepo = flags.GitHubRepo;
  req.GitHubBranch = flags.GitHubBranch;
  req.CertDir = flags.CertDir;
  req.DeploymentMode = flags.DeploymentMode;
  req.NonInteractive = flags.NonInteractive;
  return req;
}

std::unique_ptr<cli::Command> newInstallCmd() {
  auto cmd = std::make_unique<cli::Command>("install [cluster-name]");
  cmd->short_help = "Install ArgoCD and app-of-apps";
  cmd->long_help = kInstallLong;
  // Shared with the run step, because the flag set writes through these pointers after this
  // function has returned.
  auto flags = std::make_shared<InstallFlags>();
  auto& set = cmd->Flags();
  set.Bool(&flags->Force, "force", "f", false, "Force installation even if charts already exist");
  set.Bool(&flags->DryRun, "dry-run", "", false, "Show what would be installed without executing");
  // With no flag given the request carries this repository and the branch "main", so both fields
  // are filled by default; the certificate directory, by contrast, starts empty.
  set.String(&flags->GitHubRepo, "github-repo", "", std::string(config::kOSSTenantChartsRepository),
             "GitHub repository URL");
  set.String(&flags->GitHubBranch, "github-branch", "", "main", "GitHub repository branch");
  set.String(&flags->CertDir, "cert-dir", "", "", "Certificate directory (auto-detected if not provided)");
  set.String(&flags->DeploymentMode, "deployment-mode", "", "", kModeHelp);
  set.Bool(&flags->NonInteractive, "non-interactive", "", false, kNonInteractiveHelp);
  AddTargetFlags(set, flags->Target, /*changes_cluster=*/true);
  cmd->run = [flags](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    // These go back to the root as "Error: ...".
    if (auto valid = chart::ValidateDeploymentModeFlags(flags->DeploymentMode, flags->NonInteractive); !valid) {
      return valid;
    }
    const chart::InstallationRequest req = requestFromFlags(*flags, args, verboseFlag(self));
    // The last argument allows questions; with --non-interactive it is false, and the target has
    // to follow from the flags and arguments.
    auto target = ChooseRunTarget(self, flags->Target, args, !req.NonInteractive);
    if (!target) return shared::report::HandleGlobalError(shared::Fail(target.error()), req.Verbose);
    chart::WorkflowOptions options;
    options.Target = *target;
    // Holds a reference to the running command, so the factory must not be used once that command
    // is gone.
    options.NewExecutor = [&self](bool dry_run, bool verbose) { return NewExecutor(self, dry_run, verbose); };
    options.WaitTimings = GetRunContext(self).wait_timings;
    options.Tools = NewToolEnvironment(self);
    // Success and failure alike pass through the handler, with the same verbosity the request was
    // built with.
    return shared::report::HandleGlobalError(
        chart::InstallChartsWithConfigContext(GetRunContext(self).ctx, req, options), req.Verbose);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> GetChartCmd() {
  auto cmd = std::make_unique<cli::Command>("chart");
  cmd->aliases = {"c"};
  cmd->short_help = "Manage Helm charts";
  cmd->long_help = kChartLong;
  cmd->run = ShowLogoAndHelp;
  // Set on the group so that it also covers install, which sets no pre-run step of its own.
  cmd->persistent_pre_run = chartPersistentPreRun;
  cmd->AddCommand(newInstallCmd());
  return cmd;
}

}  // namespace nimbrel::cmd

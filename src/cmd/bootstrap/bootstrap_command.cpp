#include "cmd/bootstrap/bootstrap_command.h"

#include "bootstrap/bootstrap_service.h"
#include "chart/models/installation_request.h"
#include "cli/args.h"
#include "cmd/output_flag.h"
#include "cmd/run_context.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetBootstrapCmd() {
  auto cmd = std::make_unique<cli::Command>("bootstrap [cluster-name]");
  cmd->short_help = "Bootstrap complete Nimbrel environment";
  cmd->long_help =
      "Bootstrap Complete Nimbrel Environment\n\n"
      "This command performs a complete Nimbrel setup by running:\n"
      "1. nimbrel cluster create - Creates a Kubernetes cluster\n"
      "2. nimbrel chart install - Installs ArgoCD and Nimbrel charts\n\n"
      "This is equivalent to running both commands sequentially but provides\n"
      "a streamlined experience for getting started with Nimbrel.\n\n"
      "Examples:\n"
      "  nimbrel bootstrap                                    # Interactive mode (default)\n"
      "  nimbrel bootstrap my-cluster                        # Bootstrap with custom cluster name\n"
      "  nimbrel bootstrap --deployment-mode=oss-tenant     # Skip deployment selection\n"
      "  nimbrel bootstrap --deployment-mode=saas-shared --non-interactive  # Full CI/CD mode\n"
      "  nimbrel bootstrap --verbose                         # Show detailed logs including ArgoCD sync progress\n"
      "  nimbrel bootstrap -v --deployment-mode=oss-tenant  # Verbose mode with pre-selected deployment";
  cmd->args = cli::MaximumNArgs(1);
  auto options = std::make_shared<bootstrap::BootstrapOptions>();
  auto output = std::make_shared<std::string>();
  auto& flags = cmd->Flags();
  flags.String(&options->DeploymentMode, "deployment-mode", "", "",
               "Deployment mode: oss-tenant, saas-tenant, saas-shared (skips deployment selection)");
  flags.Bool(&options->NonInteractive, "non-interactive", "", false, "Skip all prompts, use existing helm-values.yaml");
  flags.Bool(&options->Verbose, "verbose", "v", false, "Show detailed logging including ArgoCD sync progress");
  AddOutputFlag(flags, *output);
  cmd->run = [options, output](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    // The root's --verbose counts too where the command's own is not given.
    bootstrap::BootstrapOptions run = *options;
    run.Verbose = run.Verbose || self.Root().PersistentFlags().GetBool("verbose").value_or(false);
    run.ClusterName = args.empty() ? std::string() : args.front();
    // These go back to the root as "Error: ...".
    if (auto valid = chart::ValidateDeploymentModeFlags(run.DeploymentMode, run.NonInteractive); !valid) return valid;
    run.SummaryDocument = TakeStdoutForDocument(*output);
    run.Installation.NewExecutor = [&self](bool dry_run, bool verbose) { return NewExecutor(self, dry_run, verbose); };
    run.Installation.Tools = NewToolEnvironment(self);
    run.Installation.WaitTimings = GetRunContext(self).wait_timings;
    return bootstrap::Service().Execute(GetRunContext(self).ctx, run);
  };
  return cmd;
}

}  // namespace nimbrel::cmd

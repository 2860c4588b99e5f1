#include "cmd/bootstrap/bootstrap_command.h"

#include "bootstrap/bootstrap_service.h"
#include "cli/args.h"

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
  auto& flags = cmd->Flags();
  flags.String(nullptr, "deployment-mode", "", "",
               "Deployment mode: oss-tenant, saas-tenant, saas-shared (skips deployment selection)");
  flags.Bool(nullptr, "non-interactive", "", false, "Skip all prompts, use existing helm-values.yaml");
  flags.Bool(nullptr, "verbose", "v", false, "Show detailed logging including ArgoCD sync progress");
  cmd->run = [](cli::Command& self, const std::vector<std::string>& args) {
    return bootstrap::Service().Execute(self, args);
  };
  return cmd;
}

}  // namespace nimbrel::cmd

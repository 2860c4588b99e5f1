#include "cli/args.h"
#include "cluster/models/cluster_name.h"
#include "cluster/ui/cluster_choice.h"
#include "cluster/ui/configuration_handler.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/command_service.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"
#include "shared/text/strings.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> NewCreateCmd() {
  InitGlobalFlags();
  auto cmd = std::make_unique<cli::Command>("create [NAME]");
  cmd->short_help = "Create a new Kubernetes cluster";
  cmd->long_help =
      "Create a new Kubernetes cluster with quick defaults or interactive configuration.\n\n"
      "By default, shows a selection menu where you can choose:\n"
      "1. Quick start with defaults (press Enter) - creates cluster with default settings\n"
      "2. Interactive configuration wizard - step-by-step cluster customization\n\n"
      "Creates a local cluster for Nimbrel development. Existing clusters\n"
      "with the same name will be recreated. Use bootstrap command to install\n"
      "Nimbrel components after creation.\n\n"
      "Examples:\n"
      "  nimbrel cluster create                    # Show creation mode selection\n"
      "  nimbrel cluster create my-cluster        # Show selection with custom name\n"
      "  nimbrel cluster create --skip-wizard     # Direct creation with defaults\n"
      "  nimbrel cluster create --nodes 3 --type k3d --skip-wizard";
  cmd->args = cli::MaximumNArgs(1);
  cmd->pre_run = [](cli::Command&, const std::vector<std::string>&) {
    SyncGlobalFlags();
    return ValidateCreateFlags(GetGlobalFlags().Create);
  };
  cmd->run = WrapCommandWithCommonSetup(RunCreate);
  AddCreateFlags(*cmd);
  return cmd;
}

void AddCreateFlags(cli::Command& cmd) {
  CreateFlags& create = GetGlobalFlags().Create;
  auto& flags = cmd.Flags();
  flags.String(&create.ClusterType, "type", "t", "", "Cluster type (k3d, gke)");
  flags.Int(&create.NodeCount, "nodes", "n", 3, "Number of worker nodes (default 3)");
  flags.String(&create.K8sVersion, "version", "", "", "Kubernetes version");
  flags.Bool(&create.SkipWizard, "skip-wizard", "", false, "Skip interactive wizard");
}

namespace {

// The name argument, trimmed and checked; empty when none was given.
shared::Result<std::string> NameArgument(const Args& args) {
  if (args.empty()) return std::string();
  std::string name(shared::text::TrimSpace(args.front()));
  if (auto valid = cluster::ValidateClusterName(name); !valid) return shared::Fail(valid.error());
  return name;
}

}  // namespace

shared::Status RunCreate(const Args& args) {
  auto service = GetCommandService();
  const FlagContainer& flags = GetGlobalFlags();
  const CreateFlags& create = flags.Create;

  auto name = NameArgument(args);
  if (!name) return shared::Fail(name.error());

  cluster::ClusterConfig config;
  if (create.SkipWizard) {
    config.Name = name->empty() ? std::string(cluster::ui::kDefaultClusterName) : *name;
    config.NodeCount = create.NodeCount >= 1 ? create.NodeCount : cluster::ui::kDefaultNodeCount;
    config.Type = create.ClusterType.empty() ? std::string(cluster::ClusterTypeK3d) : create.ClusterType;
    config.K8sVersion = create.K8sVersion;
  } else {
    auto chosen = cluster::ui::ConfigurationHandler{}.GetClusterConfig(*name);
    if (!chosen) return shared::Fail(chosen.error());
    config = *chosen;
  }

  if (create.Common.DryRun || create.SkipWizard || flags.Global.Verbose) {
    cluster::ui::OperationsUI{}.ShowConfigurationSummary(config, create.Common.DryRun, create.SkipWizard);
    if (create.Common.DryRun) return shared::Ok();
  }
  return service->CreateCluster(config);
}

}  // namespace nimbrel::cmd

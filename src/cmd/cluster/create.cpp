/*
 * Turns the create command's flags and optional name into one ClusterConfig and hands it to the
 * cluster service. The name is checked first, then the configuration comes either straight from
 * the flags or from the interactive handler. Both ways meet again at the summary, where a dry run
 * ends, so CreateCluster is reached only by a real run. The flag checks have already run in the
 * subcommand's pre-run.
 */
#include "cli/args.h"
#include "cluster/models/cluster_name.h"
#include "cluster/ui/cluster_choice.h"
#include "cluster/ui/configuration_handler.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "shared/text/strings.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kCreateLongHelp =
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

void bindCreateFlags(cli::FlagSet& flags, CreateFlags& create) {
  flags.String(&create.ClusterType, "type", "t", "", "Cluster type (k3d, gke)");
  flags.Int(&create.NodeCount, "nodes", "n", 3, "Number of worker nodes (default 3)");
  flags.String(&create.K8sVersion, "version", "", "", "Kubernetes version");
  flags.Bool(&create.SkipWizard, "skip-wizard", "", false, "Skip interactive wizard");
}

// The name argument, trimmed and checked; empty when none was given.
shared::Result<std::string> nameArgument(const Args& args) {
  // A missing argument and a blank one differ: the first returns an empty name without any check,
  // the second is trimmed to nothing and still goes through ValidateClusterName.
  if (args.empty()) return std::string();
  std::string name(shared::text::TrimSpace(args.front()));
  if (auto valid = cluster::ValidateClusterName(name); !valid) return shared::Fail(valid.error());
  return name;
}

shared::Status runCreate(ClusterRun& run, const CreateFlags& create, const Args& args) {
  auto name = nameArgument(args);
  if (!name) return shared::Fail(name.error());

  cluster::ClusterConfig config;
  if (create.SkipWizard) {
    config.Name = name->empty() ? std::string(cluster::kDefaultClusterName) : *name;
    // The pre-run refuses counts below 1, so the fallback matters only when this runs without it.
    // With --nodes 5 the count is 5; with no --nodes it is the flag's default, 3.
    config.NodeCount = create.NodeCount >= 1 ? create.NodeCount : cluster::ui::kDefaultNodeCount;
    config.Type = create.ClusterType.empty() ? std::string(cluster::ClusterTypeK3d) : create.ClusterType;
    config.K8sVersion = create.K8sVersion;
  } else {
    // The handler receives only the name, which is empty when none was given; its answer supplies
    // the whole configuration.
    auto chosen = cluster::ui::ConfigurationHandler{}.GetClusterConfig(*name);
    if (!chosen) return shared::Fail(chosen.error());
    config = *chosen;
  }

  // A plain interactive run skips the summary. The dry-run return sits inside this block, so
  // DryRun has to stay in the outer condition or a dry run would go on to CreateCluster.
  if (create.Common.DryRun || create.SkipWizard || run.common.Verbose) {
    cluster::ui::OperationsUI{}.ShowConfigurationSummary(config, create.Common.DryRun, create.SkipWizard);
    if (create.Common.DryRun) return shared::Ok();
  }
  return run.service->CreateCluster(config);
}

}  // namespace

std::unique_ptr<cli::Command> NewCreateCmd(std::shared_ptr<const CommonFlags> common) {
  return NewClusterSubcommand<CreateFlags>(
      {"create [NAME]", {}, "Create a new Kubernetes cluster", kCreateLongHelp, cli::MaximumNArgs(1)},
      std::move(common), bindCreateFlags, ValidateCreateFlags, runCreate);
}

}  // namespace nimbrel::cmd

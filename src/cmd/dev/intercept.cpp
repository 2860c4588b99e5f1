/*
 * Starts a Telepresence intercept for a service, named on the command line or chosen
 * interactively. A named service goes straight to the intercept service with the parsed flags.
 * Without a name, a cluster is picked and made kubectl's current context, the connection is
 * checked, and the answers to the setup screens become the flags. Both ways end in StartIntercept
 * with two contexts, one that an interrupt cancels and one for the cleanup after it. A target
 * chosen by flag skips the picking and the switch.
 */
#include <fmt/format.h>

#include "cli/args.h"
#include "cluster/models/cluster_name.h"
#include "cluster/ui/selector.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/dev/dev_command.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "dev/providers/kubectl/provider.h"
#include "dev/services/intercept/intercept_service.h"
#include "dev/ui/intercept_ui.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

namespace tui = shared::ui;

constexpr const char* kInterceptLongHelp =
    "Intercept Cluster Traffic - Route service traffic to your local machine\n\n"
    "This command uses Telepresence to intercept traffic from a Kubernetes service\n"
    "and redirect it to your local development environment for real-time debugging\n"
    "and development.\n\n"
    "The intercept command manages the full Telepresence lifecycle:\n"
    "  • Connects to the Kubernetes cluster\n"
    "  • Sets up traffic interception for the specified service  \n"
    "  • Routes matching traffic to your local environment\n"
    "  • Provides cleanup and disconnection capabilities\n\n"
    "Examples:\n"
    "  nimbrel dev intercept                             # Interactive service selection\n"
    "  nimbrel dev intercept my-service --port 8080\n"
    "  nimbrel dev intercept my-service --port 8080 --namespace my-namespace\n"
    "  nimbrel dev intercept my-service --mount /tmp/volumes --env-file .env";

void bindInterceptFlags(cli::FlagSet& set, dev::InterceptFlags& flags) {
  set.Int(&flags.Port, "port", "", 8080, "Local port to forward traffic to");
  set.String(&flags.Namespace, "namespace", "", "default", "Kubernetes namespace of the service");
  set.String(&flags.Mount, "mount", "", "", "Mount remote volumes to local path");
  set.String(&flags.EnvFile, "env-file", "", "", "Load environment variables from file");
  set.Bool(&flags.Global, "global", "", false, "Intercept all traffic (not just from specific headers)");
  set.Strings(&flags.Header, "header", "", {}, "Only intercept traffic with these headers (format: key=value)");
  set.Bool(&flags.Replace, "replace", "", false, "Replace existing intercept if it exists");
  set.String(&flags.RemotePortName, "remote-port", "", "", "Remote port name for intercept (defaults to port number)");
}

}  // namespace

std::unique_ptr<cli::Command> GetInterceptCmd(std::shared_ptr<const DevGlobalFlags> global) {
  auto cmd = std::make_unique<cli::Command>("intercept [service-name]");
  cmd->short_help = "Intercept cluster traffic to local development environment";
  cmd->long_help = kInterceptLongHelp;
  cmd->args = cli::MaximumNArgs(1);
  auto flags = std::make_shared<dev::InterceptFlags>();
  auto target_flags = std::make_shared<TargetFlags>();
  bindInterceptFlags(cmd->Flags(), *flags);
  AddTargetFlags(cmd->Flags(), *target_flags, /*changes_cluster=*/true);
  // Copies of the shared pointers keep the bound records alive for as long as the command exists,
  // since the flag set only points into them. The target is resolved here, at run time, because
  // the flags have no parsed values earlier.
  cmd->run = [flags, global, target_flags](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    // The argument names a service, never a cluster.
    auto target = ChooseRunTarget(self, *target_flags, {}, /*interactive=*/true);
    if (!target) return shared::Fail(target.error());
    return RunIntercept(self, args, *global, *flags, *target);
  };
  return cmd;
}

shared::Status RunIntercept(cli::Command& cmd, const std::vector<std::string>& args, const DevGlobalFlags& global,
                            const dev::InterceptFlags& flags, const std::optional<kube::Target>& target) {
  const shared::Context& ctx = GetRunContext(cmd).ctx;
  // The cleanup after Ctrl+C must still run its programs: a context the
  // interrupt does not reach, with the run's settings.
  const shared::Context cleanup_ctx = shared::WithoutCancel(ctx);
  // The parsed intercept flags are not passed to the interactive path, which fills a record of its
  // own from the user's answers.
  if (args.empty()) return RunInteractiveIntercept(cmd, ctx, cleanup_ctx, global.Verbose, global.DryRun, target);
  auto executor = NewExecutor(cmd, global.DryRun, global.Verbose);
  dev::intercept::InterceptOptions options;
  options.Verbose = global.Verbose;
  // An empty target is passed on as it is and stands for the k3d case.
  options.Target = target;
  auto service = dev::intercept::NewService(executor, options);
  return service->StartIntercept(ctx, cleanup_ctx, args.front(), flags);
}

shared::Result<std::string> SelectClusterForIntercept(cli::Command& cmd, bool verbose) {
  // The cluster group's flags are not parsed here: never dry-run, never verbose.
  auto service = GetCommandService(cmd, CommonFlags{});
  // Nothing to intercept in: a failure for scripts, after the message.
  return cluster::ui::NewSelector("intercept").PickCluster(*service, {}, verbose);
}

shared::Status SetKubectlContext(cli::Command& cmd, const shared::Context& ctx, const std::string& cluster_name,
                                 bool verbose) {
  // The cluster name is first turned into its kubeconfig context name; if that fails, kubectl is
  // not touched.
  auto kube_context = cluster::KubeContext(cluster_name);
  if (!kube_context) return shared::Fail(kube_context.error());
  const std::string& context_name = *kube_context;
  if (verbose) tui::Info(fmt::format("Setting kubectl context to: {}\n", context_name));
  // Switching the context is needed for the rest to mean anything: never dry-run.
  dev::kubectl::ProviderOptions options;
  options.Verbose = verbose;
  auto provider = dev::kubectl::NewProvider(NewExecutor(cmd, false, verbose), options);
  // This changes kubectl's current context for the user's other shells as well, and it is not
  // switched back here. The wrapped error names the context, so the user sees which switch failed.
  if (auto switched = provider->SetContext(ctx, context_name); !switched) {
    return shared::Fail(
        shared::Wrap(fmt::format("failed to switch kubectl context to {}", context_name), switched.error()));
  }
  return shared::Ok();
}

shared::Status RunInteractiveIntercept(cli::Command& cmd, const shared::Context& ctx,
                                       const shared::Context& cleanup_ctx, bool verbose, bool dry_run,
                                       const std::optional<kube::Target>& target) {
  // With a target the result is a success holding an empty name, so the dereferences further down
  // stay valid. Without one, an empty name means that nothing was picked, which is why that test
  // sits inside the block for the missing target.
  auto cluster_name = target ? shared::Result<std::string>() : SelectClusterForIntercept(cmd, verbose);
  if (!cluster_name) return shared::Fail(cluster_name.error());
  if (!target) {
    if (cluster_name->empty()) return shared::Ok();
    // Must precede the connection check, which would otherwise test whichever context was current
    // before. It also runs in a dry run, because SetKubectlContext builds its own executor with
    // dry-run off.
    if (auto set = SetKubectlContext(cmd, ctx, *cluster_name, verbose); !set) {
      return shared::Fail(shared::Wrap("failed to set kubectl context", set.error()));
    }
  }

  auto executor = NewExecutor(cmd, dry_run, verbose);
  dev::kubectl::ProviderOptions provider_options;
  provider_options.Verbose = verbose;
  // Empty when a target is set, so exactly one of ClusterName and Target identifies the cluster
  // from here on.
  provider_options.ClusterName = *cluster_name;
  provider_options.Target = target;
  auto provider = dev::kubectl::NewProvider(executor, provider_options);
  // Checked before the screens open, so that a dead connection ends the run before the user has
  // answered any questions.
  if (auto connected = provider->CheckConnection(ctx); !connected) {
    return shared::Fail(shared::Wrap("kubectl is not connected to cluster", connected.error()));
  }
  // The same provider fills both roles the screens need. It is declared before them and so is
  // destroyed after them.
  auto screens = dev::ui::NewService(dev::ui::NewInterceptUI(*provider, *provider));
  auto setup = screens.InteractiveInterceptSetup(ctx);
  if (!setup) return shared::Fail(setup.error());

  // Only the port, the namespace and the remote port name come from the answers; the other fields
  // keep the defaults of InterceptFlags.
  dev::InterceptFlags flags;
  flags.Port = setup->LocalPort;
  flags.Namespace = setup->Namespace;
  // A named service port is referred to by name and an unnamed one by number: port 80 called
  // "http" gives "http", while an unnamed port 8080 gives "8080".
  flags.RemotePortName = setup->KubernetesPort.Name.empty() ? fmt::format("{}", setup->KubernetesPort.Port)
                                                            : setup->KubernetesPort.Name;
  dev::intercept::InterceptOptions options;
  options.Verbose = verbose;
  options.ClusterName = *cluster_name;
  options.Target = target;
  // Reuses the provider's executor, cluster name and target, so the intercept is made in the
  // cluster whose services the user chose from, under the same dry-run setting.
  auto service = dev::intercept::NewService(executor, options);
  return service->StartIntercept(ctx, cleanup_ctx, setup->ServiceName, flags);
}

}  // namespace nimbrel::cmd

/*
 * Builds the bootstrap command and, when it runs, prepares the options for the bootstrap service.
 * Parsing writes the flags into shared objects; the run step copies them, adds the cluster name,
 * the chosen target and the tools, and passes the result to Execute. Arguments or flags that
 * cannot be read, and runs that stop before the service starts, are given a builder for a summary
 * in which no phase ran.
 */
#include "cmd/bootstrap/bootstrap_command.h"

#include "bootstrap/bootstrap_service.h"
#include "bootstrap/bootstrap_summary.h"
#include "chart/models/installation_request.h"
#include "cli/args.h"
#include "cluster/models/cluster_config.h"
#include "cmd/output_flag.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "shared/report/error_handler.h"
#include "shared/report/phase_timer.h"

namespace nimbrel::cmd {
namespace {

// The summary of a run that ended before its first phase (a refused flag
// or argument): every phase not run. `cluster` is empty when the command
// line could not be read.
EndingDocument EndedBeforeAnyPhase(std::string cluster, std::string kube_context = {}) {
  // The strings are moved into the lambda because it is called after this function has returned,
  // when its parameters are gone.
  return [cluster = std::move(cluster), kube_context = std::move(kube_context)](const shared::Error& err) {
    // A newly made timer has measured nothing, so its figures stand for phases that did not run.
    const bootstrap::BootstrapSummary summary{cluster, shared::EndingOf(err), false,
                                              shared::report::PhaseTimer().Figures(), kube_context};
    return bootstrap::SummaryDocument(summary);
  };
}

}  // namespace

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
  // The builder is made before parsing, when no cluster name is known, hence the empty one; the
  // run step below makes another with the name filled in.
  cmd->args = DocumentOnArgsError(cli::MaximumNArgs(1), EndedBeforeAnyPhase(""));
  // The flag set keeps pointers into these objects and the run step reads them later, so they must
  // outlive this function. The run step's shared ownership sees to that.
  auto options = std::make_shared<bootstrap::BootstrapOptions>();
  auto output = std::make_shared<std::string>();
  auto target_flags = std::make_shared<TargetFlags>();
  auto& flags = cmd->Flags();
  flags.String(&options->DeploymentMode, "deployment-mode", "", "",
               "Deployment mode: oss-tenant, saas-tenant, saas-shared (skips deployment selection)");
  flags.Bool(&options->NonInteractive, "non-interactive", "", false, "Skip all prompts, use existing helm-values.yaml");
  flags.Bool(&options->Verbose, "verbose", "v", false, "Show detailed logging including ArgoCD sync progress");
  AddOutputFlag(flags, *output);
  AddTargetFlags(flags, *target_flags, /*changes_cluster=*/true);
  cmd->flag_error = DocumentOnFlagError(EndedBeforeAnyPhase(""));
  cmd->run = [options, output, target_flags](cli::Command& self,
                                             const std::vector<std::string>& args) -> shared::Status {
    // The root's --verbose counts too where the command's own is not given.
    bootstrap::BootstrapOptions run = *options;
    // Either flag is enough to turn detail on, and a root flag that yields no value counts as off.
    // The change goes into the copy, so the parsed options stay as they were.
    run.Verbose = run.Verbose || self.Root().PersistentFlags().GetBool("verbose").value_or(false);
    // Without an argument the name stays empty here, although the summary below falls back to the
    // default name.
    run.ClusterName = args.empty() ? std::string() : args.front();
    // A refused mode ends with a summary too; the service writes its own.
    const std::string named = !target_flags->KubeContext.empty() ? target_flags->KubeContext
                              : run.ClusterName.empty()          ? std::string(cluster::kDefaultClusterName)
                                                                 : run.ClusterName;
    // The name prefers the context: with context "a" and argument "b" the summary says "a", and
    // with neither it says kDefaultClusterName. This has to come before the mode check and the
    // target choice, because both can end the run and the latter also depends on whether a
    // document was requested.
    run.SummaryDocument =
        TakeStdoutForDocument(self, *output, EndedBeforeAnyPhase(named, target_flags->KubeContext));
    // These go back to the root as "Error: ...".
    if (auto valid = chart::ValidateDeploymentModeFlags(run.DeploymentMode, run.NonInteractive); !valid) return valid;
    // With a document on standard output nothing is asked.
    auto target = ChooseRunTarget(self, *target_flags, args, !run.NonInteractive && !run.SummaryDocument);
    // Failures to choose a target go through the global error handler, unlike a refused mode,
    // which is returned unchanged just above.
    if (!target) return shared::report::HandleGlobalError(shared::Fail(target.error()), run.Verbose);
    run.Target = *target;
    // The factory refers to the command instead of copying it, so it must not be called after the
    // command is gone. Dry run and verbosity are decided by whoever calls it.
    run.Installation.NewExecutor = [&self](bool dry_run, bool verbose) { return NewExecutor(self, dry_run, verbose); };
    run.Installation.Tools = NewToolEnvironment(self);
    run.Installation.WaitTimings = GetRunContext(self).wait_timings;
    // The service receives the copy with everything filled in; its status is returned as it is,
    // without passing through the handler used above.
    return bootstrap::Service().Execute(GetRunContext(self).ctx, run);
  };
  return cmd;
}

}  // namespace nimbrel::cmd

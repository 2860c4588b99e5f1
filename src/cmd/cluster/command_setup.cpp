/*
 * Registers the cluster group's shared flags and supplies the steps around a subcommand's action.
 * The persistent pre-run first settles whether stdout belongs to a document, and that answer
 * decides whether the tool check may ask questions. The action then works through a service built
 * from the common flags, and its status passes through the error wrapper, which reports a failure
 * and decides in which form it goes on.
 */
#include "cmd/cluster/command_setup.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "cluster/models/cluster_config.h"
#include "cluster/models/cluster_name.h"
#include "cmd/output_flag.h"
#include "kube/foreign_context.h"
#include "shared/text/strings.h"
#include "prerequisites/cluster_tools.h"
#include "shared/error/outcome.h"
#include "shared/report/error_handler.h"
#include "shared/ui/logo.h"

namespace nimbrel::cmd {

void FlagManager::AddCommonFlags(cli::Command& cmd) {
  auto& flags = cmd.PersistentFlags();
  // Parsing writes through these pointers, so the record must outlive the command; a null record
  // registers the same flags with a null destination.
  flags.Bool(common_ != nullptr ? &common_->Verbose : nullptr, "verbose", "v", false, "Enable verbose output");
  flags.Bool(common_ != nullptr ? &common_->Force : nullptr, "force", "f", false, "Skip confirmation prompts");
  flags.Bool(common_ != nullptr ? &common_->DryRun : nullptr, "dry-run", "", false,
             "Show what would be done without executing");
}

std::unique_ptr<cluster::ClusterService> GetCommandService(const cli::Command& cmd, const CommonFlags& common) {
  return cluster::NewClusterService(NewExecutor(cmd, common.DryRun, common.Verbose), GetRunContext(cmd).ctx);
}

shared::Status RefuseForeignContext(const ClusterRun& run, const std::string& operation,
                                    const std::vector<cluster::ClusterInfo>& clusters,
                                    const std::vector<std::string>& args) {
  // Without an argument there is no name to check, and a listed name passes at once. Only an
  // unlisted one makes the query executor.
  if (args.empty()) return shared::Ok();
  const std::string name(shared::text::TrimSpace(args.front()));
  for (const auto& listed : clusters) {
    if (listed.Name == name) return shared::Ok();
  }
  return kube::RefuseForeignContext(run.ctx, *run.new_query_executor(), operation, name);
}

bool ShowsErrorLine(const shared::Error& err) {
  // Matched as case-sensitive substrings, so rewording an error elsewhere can change how it ends.
  // "cluster name required with --output json" matches "cluster name"; "cluster 'dev' left
  // resources behind" matches none.
  static constexpr std::array<std::string_view, 4> kPhrases = {"not found", "cluster create operation failed",
                                                               "cluster name", "node count must"};
  const std::string& text = err.message();
  for (auto phrase : kPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

shared::Status WrapCommandWithCommonSetup(const shared::Status& outcome, bool verbose) {
  if (outcome) return outcome;
  // An error handed back by the handler replaces the original and skips the phrase test below.
  if (auto ended = shared::report::NewErrorHandler(verbose).HandleError(outcome.error())) return shared::Fail(*ended);
  if (ShowsErrorLine(outcome.error())) return outcome;
  // Reported already; a failure is still a failure for scripts.
  return shared::Fail(shared::Reported(1, outcome.error()));
}

bool PrepareClusterOutput(cli::Command& cmd) {
  // Must come before the logo, which would otherwise land in the document's output. A command
  // without --output counts as having an empty one.
  const bool document = TakeStdoutForDocument(cmd, cmd.Flags().GetString("output").value_or(""));
  // `list -q` prints names for other programs to read: nothing else.
  const bool names_only = cmd.use == "list" && cmd.Flags().GetBool("quiet").value_or(false);
  if (cmd.use != "cluster" && !names_only && !document) shared::ui::ShowLogoWithContext(GetRunContext(cmd).ctx);
  return document;
}

shared::Status CheckClusterTools(const shared::Context& ctx, bool document) {
  // A document's reader cannot answer: a missing tool or a stopped Docker
  // ends the run with its instructions instead of a question.
  auto env = prerequisites::DefaultToolEnvironment(ctx);
  env.interactive = env.interactive && !document;
  return prerequisites::CheckClusterTools(env, /*non_interactive=*/false);
}

shared::Status ClusterPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& /*args*/) {
  const bool document = PrepareClusterOutput(cmd);
  return CheckClusterTools(GetRunContext(cmd).ctx, document);
}

shared::Status ValidateCreateFlags(const CreateFlags& flags) {
  // Both ends are allowed: 1 and kMaxNodeCount pass, while 0 fails with "node count must be at
  // least 1: 0".
  if (flags.NodeCount < 1) return shared::Fail(fmt::format("node count must be at least 1: {}", flags.NodeCount));
  if (flags.NodeCount > cluster::kMaxNodeCount) return shared::Fail(cluster::NodeCountRangeMessage());
  return cluster::ValidateK8sVersion(flags.K8sVersion);
}

}  // namespace nimbrel::cmd

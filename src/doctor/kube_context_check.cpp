/*
 * Judges a chosen kube context and adds the outcome to the doctor's report. ChooseDoctorTarget
 * resolves the context, GroupsForTarget drops the tools that target does not need, and
 * AddKubeContextCheck turns the target, or the error in its place, into check rows and problems. A
 * local target is asked for its cluster facts only; a remote one goes through the installation's
 * preflight, whose checks become rows of their own. The problems added here all block bootstrap,
 * so one of them is enough to make the report's Ready() false.
 */
#include "doctor/kube_context_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "chart/services/installation_preflight.h"
#include "config/helm_values_modifier.h"
#include "config/chart_configuration.h"
#include "kube/cluster_facts.h"
#include "kube/preflight.h"
#include "kube/target_choice.h"
#include "shared/text/sanitize.h"

namespace nimbrel::doctor {
namespace {

constexpr const char* kKubeContextCheck = "Kube context";

// Records one failure twice: as a row for the checks table and as a problem that stops bootstrap.
// The context is passed through ForCell here, but why is stored as given, so callers prepare that
// text themselves.
void AddKubeContextProblem(DoctorReport& report, const std::string& context, const std::string& why) {
  report.Checks.push_back({kKubeContextCheck, CheckStatus::kProblem, why});
  report.Problems.push_back({fmt::format("Kube context {}: {}", shared::text::ForCell(context), why),
                             "Check it with: kubectl config get-contexts; kubectl --context <name> cluster-info",
                             /*BlocksBootstrap=*/true});
}

CheckStatus StatusOf(kube::CheckState state) {
  switch (state) {
    case kube::CheckState::kOk: return CheckStatus::kOk;
    case kube::CheckState::kWarning: return CheckStatus::kWarning;
    case kube::CheckState::kProblem: return CheckStatus::kProblem;
    // A skipped check takes the return below the switch, as would a state outside the enum, so
    // neither is reported as passed.
    case kube::CheckState::kSkipped: break;
  }
  return CheckStatus::kSkipped;
}

// Picks the advice by the check's name, so these strings must stay equal to the names
// kube::Preflight gives its checks. A name that is not listed, or one renamed there, falls through
// to the general cluster-info command. The context goes into that command as given;
// AddRemoteChecks passes it already treated by ForCell.
std::string FixFor(const kube::PreflightCheck& check, const std::string& context) {
  if (check.name == "Kubernetes version") return "Use a cluster whose Kubernetes version is in the supported range";
  if (check.name == "Permissions") return "Ask the cluster's administrator for these permissions";
  if (check.name == "Ingress class") {
    return "Install an ingress controller that provides the class, or name an existing class in the values";
  }
  if (check.name == "Storage class") return "Mark one storage class as the cluster's default";
  return fmt::format("Check the cluster with: kubectl --context {} cluster-info", context);
}

// What the installation checks on a remote cluster before it changes
// anything, as the doctor's rows: the same queries and the same words. The
// ingress is the one helm-values.yaml here asks for, when there is one.
void AddRemoteChecks(DoctorReport& report, const prerequisites::ToolEnvironment& env, const kube::Target& target,
                     const std::string& server) {
  // When no values could be loaded, a null pointer goes to InstallationPreflight below and the
  // preflight still runs.
  const auto values = config::HelmValuesModifier{}.LoadExistingValues(std::string(config::kBaseHelmValuesFile));
  const kube::PreflightOptions options = chart::InstallationPreflight(target.Context, values ? &*values : nullptr);
  auto preflight = kube::Preflight(env.ctx, *env.executor, options);
  if (!preflight) {
    return AddKubeContextProblem(report, target.Context,
                                 fmt::format("the API server {} does not answer: {}", server,
                                             shared::text::ForCell(preflight.error().message())));
  }
  const auto details = [](const kube::PreflightCheck& check) {
    std::string detail = check.detail;
    for (const std::string& item : check.items) detail += "; " + item;
    return detail;
  };
  // Looks for a failed API check before any row is added. A server that does not answer then gives
  // one row and one blocking problem, worded like a failed preflight above, and not an "answers"
  // row followed by the remaining checks.
  for (const kube::PreflightCheck& check : preflight->checks) {
    if (check.name == "Kubernetes API" && check.state == kube::CheckState::kProblem) {
      return AddKubeContextProblem(report, target.Context,
                                   fmt::format("the API server {} does not answer: {}", server, details(check)));
    }
  }
  const std::string context = shared::text::ForCell(target.Context);
  report.Checks.push_back({kKubeContextCheck, CheckStatus::kOk,
                           fmt::format("{} (remote, {}): answers, Kubernetes {}, {} nodes", context, server,
                                       shared::text::ForCell(preflight->facts.server_version),
                                       preflight->facts.node_count)});
  // Each preflight check becomes a row, but only one in the problem state also becomes a problem
  // with a fix. A "Storage class" check with a warning adds one row and leaves Ready() as it was;
  // the same check as a problem adds the row and blocks bootstrap.
  for (const kube::PreflightCheck& check : preflight->checks) {
    report.Checks.push_back({check.name, StatusOf(check.state), details(check)});
    if (check.state != kube::CheckState::kProblem) continue;
    report.Problems.push_back({fmt::format("{}: {}", check.name, details(check)), FixFor(check, context),
                               /*BlocksBootstrap=*/true});
  }
}

}  // namespace

shared::Result<kube::Target> ChooseDoctorTarget(const prerequisites::ToolEnvironment& env,
                                                const std::string& kube_context) {
  // Asked before the target is chosen, so a machine without kubectl gets this plain reason and no
  // query is tried.
  if (!env.OnPath("kubectl")) return shared::Fail("kubectl is not installed");
  return kube::ChooseTarget(env.ctx, *env.executor, kube_context);
}

// Works on its own copy of the groups and returns it. Call it before DistinctTools: that list is
// built from the rows left here, so a row removed later would still be probed and reported as a
// tool. A group that loses its last row stays in the list, and AddToolFindings then finds nothing
// missing in it.
std::vector<GroupTools> GroupsForTarget(std::vector<GroupTools> groups, bool remote) {
  for (GroupTools& group : groups) {
    std::erase_if(group.Rows, [&](const prerequisites::Requirement& row) {
      // True means erase. The cluster group keeps kubectl alone for local and remote targets
      // alike; the mkcert rule below applies to the other groups, and only when the target is
      // remote.
      if (group.Name == "cluster") return row.Program != "kubectl";
      return remote && row.Program == "mkcert";
    });
  }
  return groups;
}

void AddKubeContextCheck(DoctorReport& report, const prerequisites::ToolEnvironment& env,
                         const std::string& kube_context, const shared::Result<kube::Target>& target) {
  // Without a target there is no resolved context to name, so the problem carries the name that
  // was asked for.
  if (!target) return AddKubeContextProblem(report, kube_context, shared::text::ForCell(target.error().message()));
  const std::string server = target->Server.empty() ? "no server address" : shared::text::ForCell(target->Server);
  if (!target->Local) return AddRemoteChecks(report, env, *target, server);
  // Reading the facts doubles as the test that the API server answers: a failure here is reported
  // as no answer, and a success supplies the version and node count for the row.
  auto facts = kube::ReadClusterFacts(env.ctx, *env.executor, target->Context);
  if (!facts) {
    return AddKubeContextProblem(
        report, kube_context,
        fmt::format("the API server {} does not answer: {}", server, shared::text::ForCell(facts.error().message())));
  }
  report.Checks.push_back(
      {kKubeContextCheck, CheckStatus::kOk,
       fmt::format("{} ({}, {}): answers, Kubernetes {}, {} nodes", shared::text::ForCell(target->Context),
                   target->Local ? "local k3d cluster" : "remote", server, shared::text::ForCell(facts->server_version),
                   facts->node_count)});
}

}  // namespace nimbrel::doctor

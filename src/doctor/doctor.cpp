/*
 * Gathers the findings of the doctor report along one of two paths: a named kube context goes to
 * runForKubeContext, an empty one takes the k3d path in RunDoctor. Both collect the tool results
 * first, stop if the command's context has ended, and then fill the report. The order of filling
 * matters on the k3d path, where the port check needs the claimed ports and the clusters that
 * AddClusterFindings yields.
 */
#include "doctor/doctor.h"

#include <algorithm>

#include "cluster/models/cluster_config.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "doctor/cluster_findings.h"
#include "doctor/kube_context_check.h"
#include "doctor/machine_checks.h"
#include "doctor/tool_findings.h"
#include "shared/error/outcome.h"

namespace nimbrel::doctor {
namespace {

using shared::exec::Execution;
using shared::exec::ExecuteOptions;
using shared::exec::StartedCommand;

// Null stands for a program that is not on the PATH; FinishIfStarted turns it into nullopt, which
// AddClusterFindings reads as "not installed".
std::unique_ptr<StartedCommand> StartIfInstalled(const prerequisites::ToolEnvironment& env,
                                                 const ExecuteOptions& query) {
  if (!env.OnPath(query.Command)) return nullptr;
  return env.executor->Start(env.ctx, query);
}

std::optional<Execution> FinishIfStarted(const std::unique_ptr<StartedCommand>& started) {
  if (started == nullptr) return std::nullopt;
  return started->Finish();
}

std::vector<prerequisites::ProbeResult> ProbeTools(const prerequisites::ToolEnvironment& env,
                                                   const std::vector<prerequisites::Requirement>& tools) {
  std::vector<prerequisites::Requirement> probes = tools;
  // The version queries are appended after the tools, and both callers split the results at
  // tools.size(): with 4 tools, results 0 to 3 are the probes and the rest are the versions. A
  // change of order here must be made there too.
  for (auto& query : VersionQueries(tools)) probes.push_back(std::move(query));
  return prerequisites::ProbeAll(env, probes);
}

// The tools the chosen context still needs, the context itself, memory and
// the run log; no k3d listing, no Docker, no host ports.
shared::Result<DoctorReport> runForKubeContext(const DoctorOptions& options) {
  const prerequisites::ToolEnvironment& env = options.env.tools;
  const auto target = ChooseDoctorTarget(env, options.kube_context);
  // A target that could not be chosen counts as remote, so no local memory is measured for it; the
  // failed result still goes to AddKubeContextCheck.
  const bool remote = !target || !target->Local;
  const auto groups = GroupsForTarget(DoctorGroups(env.platform), remote);
  const auto tools = DistinctTools(groups);
  const auto results = ProbeTools(env, tools);
  if (env.ctx.done()) return shared::Fail(shared::EndOf(env.ctx));

  DoctorReport report;
  report.BootstrapNonInteractive = !env.interactive;
  const auto split = results.begin() + static_cast<std::ptrdiff_t>(tools.size());
  AddToolFindings(report, env, groups, tools, {results.begin(), split}, {split, results.end()});
  AddKubeContextCheck(report, env, options.kube_context, target);
  // Asked again because time has passed in the context check: an interruption in the meantime must
  // end the run, not show up as a finding.
  if (env.ctx.done()) return shared::Fail(shared::EndOf(env.ctx));
  // A remote cluster's memory is its nodes' (the preflight's row).
  if (!remote) AddMemoryCheck(report, chart::prerequisites::MemoryChecker(options.env).GetMemoryInfo());
  AddRunLogCheck(report, options.log_dir);
  return report;
}

}  // namespace

shared::Result<DoctorReport> RunDoctor(const DoctorOptions& options) {
  const prerequisites::ToolEnvironment& env = options.env.tools;
  if (!options.kube_context.empty()) return runForKubeContext(options);
  const auto groups = DoctorGroups(env.platform);
  const auto tools = DistinctTools(groups);

  // Everything is started before anything is waited for: the whole check
  // takes as long as its slowest program.
  const auto listing = StartIfInstalled(env, cluster::K3dClusterListQuery());
  const auto contexts = StartIfInstalled(env, cluster::KubeContextsQuery());
  const auto results = ProbeTools(env, tools);
  const auto listed = FinishIfStarted(listing);
  const auto known_contexts = FinishIfStarted(contexts);
  // Asked once the started programs are finished and before the report is built; results cut short
  // by an interruption could otherwise pass for tool faults.
  if (env.ctx.done()) return shared::Fail(shared::EndOf(env.ctx));

  DoctorReport report;
  report.BootstrapNonInteractive = !env.interactive;
  // The tools' own probes, then their version queries.
  const auto split = results.begin() + static_cast<std::ptrdiff_t>(tools.size());
  AddToolFindings(report, env, groups, tools, {results.begin(), split}, {split, results.end()});
  AddMemoryCheck(report, chart::prerequisites::MemoryChecker(options.env).GetMemoryInfo());
  const std::set<int> claimed = AddClusterFindings(report, listed, known_contexts);
  const auto port_probe = options.port_probe ? options.port_probe : cluster::NewSocketPortProbe();
  // Bootstrap uses its cluster as it is when it exists.
  const bool creates_cluster =
      std::none_of(report.Clusters.begin(), report.Clusters.end(),
                   [](const ClusterFinding& found) { return found.Name == cluster::kDefaultClusterName; });
  // creates_cluster is also true when the listing failed, since report.Clusters is then empty;
  // AddClusterFindings must have run before this.
  AddPortCheck(report, claimed, *port_probe, creates_cluster);
  AddRunLogCheck(report, options.log_dir);
  return report;
}

}  // namespace nimbrel::doctor

#include "doctor/doctor.h"

#include <algorithm>

#include "cluster/models/cluster_config.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "doctor/cluster_findings.h"
#include "doctor/machine_checks.h"
#include "doctor/tool_findings.h"
#include "shared/error/outcome.h"

namespace nimbrel::doctor {
namespace {

using shared::exec::Execution;
using shared::exec::ExecuteOptions;
using shared::exec::StartedCommand;

std::unique_ptr<StartedCommand> StartIfInstalled(const prerequisites::ToolEnvironment& env,
                                                 const ExecuteOptions& query) {
  if (!env.OnPath(query.Command)) return nullptr;
  return env.executor->Start(env.ctx, query);
}

std::optional<Execution> FinishIfStarted(const std::unique_ptr<StartedCommand>& started) {
  if (started == nullptr) return std::nullopt;
  return started->Finish();
}

}  // namespace

shared::Result<DoctorReport> RunDoctor(const DoctorOptions& options) {
  const prerequisites::ToolEnvironment& env = options.env.tools;
  const auto groups = DoctorGroups(env.platform);
  const auto tools = DistinctTools(groups);

  // Everything is started before anything is waited for: the whole check
  // takes as long as its slowest program.
  const auto listing = StartIfInstalled(env, cluster::K3dClusterListQuery());
  const auto contexts = StartIfInstalled(env, cluster::KubeContextsQuery());
  std::vector<prerequisites::Requirement> probes = tools;
  for (auto& query : VersionQueries(tools)) probes.push_back(std::move(query));
  const auto results = prerequisites::ProbeAll(env, probes);
  const auto listed = FinishIfStarted(listing);
  const auto known_contexts = FinishIfStarted(contexts);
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
  AddPortCheck(report, claimed, *port_probe, creates_cluster);
  AddRunLogCheck(report, options.log_dir);
  return report;
}

}  // namespace nimbrel::doctor

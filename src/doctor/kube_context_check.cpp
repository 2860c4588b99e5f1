#include "doctor/kube_context_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "kube/cluster_facts.h"
#include "kube/target_choice.h"
#include "shared/text/sanitize.h"

namespace nimbrel::doctor {
namespace {

constexpr const char* kKubeContextCheck = "Kube context";

void AddKubeContextProblem(DoctorReport& report, const std::string& context, const std::string& why) {
  report.Checks.push_back({kKubeContextCheck, CheckStatus::kProblem, why});
  report.Problems.push_back({fmt::format("Kube context {}: {}", shared::text::ForCell(context), why),
                             "Check it with: kubectl config get-contexts; kubectl --context <name> cluster-info",
                             /*BlocksBootstrap=*/true});
}

}  // namespace

shared::Result<kube::Target> ChooseDoctorTarget(const prerequisites::ToolEnvironment& env,
                                                const std::string& kube_context) {
  if (!env.OnPath("kubectl")) return shared::Fail("kubectl is not installed");
  return kube::ChooseTarget(env.ctx, *env.executor, kube_context);
}

std::vector<GroupTools> GroupsForTarget(std::vector<GroupTools> groups, bool remote) {
  for (GroupTools& group : groups) {
    std::erase_if(group.Rows, [&](const prerequisites::Requirement& row) {
      if (group.Name == "cluster") return row.Program != "kubectl";
      return remote && row.Program == "mkcert";
    });
  }
  return groups;
}

void AddKubeContextCheck(DoctorReport& report, const prerequisites::ToolEnvironment& env,
                         const std::string& kube_context, const shared::Result<kube::Target>& target) {
  if (!target) return AddKubeContextProblem(report, kube_context, shared::text::ForCell(target.error().message()));
  auto facts = kube::ReadClusterFacts(env.ctx, *env.executor, target->Context);
  const std::string server = target->Server.empty() ? "no server address" : shared::text::ForCell(target->Server);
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

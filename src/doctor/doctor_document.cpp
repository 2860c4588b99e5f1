/*
 * Renders a finished DoctorReport as one indented JSON document that ends in a newline.
 * DoctorDocument builds the arrays, mostly through small helpers that make one object per finding,
 * and puts them together; ordered_json keeps the keys in the order written here. Several unknown
 * or empty values become null rather than a missing key, so a reader finds the same top-level keys
 * in each document.
 */
#include "doctor/doctor_document.h"

#include "shared/json/json.h"
#include "shared/text/strings.h"

namespace nimbrel::doctor {
namespace {

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json ToolObject(const ToolFinding& tool) {
  return Json{{"name", tool.Name},
              {"state", StateWord(tool.State)},
              {"on_path", tool.OnPath},
              {"version", TextOrNull(tool.Version)},
              {"groups", tool.Groups},
              {"reason", TextOrNull(tool.Reason)}};
}

Json GroupObject(const GroupFinding& group) {
  return Json{{"name", group.Name},
              {"can_run", group.CanRun},
              {"missing", group.Missing},
              {"needed_by_bootstrap", group.NeededByBootstrap}};
}

Json ClusterObject(const ClusterFinding& cluster) {
  // in_kubeconfig has three values: true, false, and null when it is not known whether the context
  // is there.
  return Json{{"name", cluster.Name},
              {"kube_context", cluster.KubeContext},
              {"in_kubeconfig", cluster.InKubeconfig ? Json(*cluster.InKubeconfig) : Json(nullptr)}};
}

Json PortsObject(const DoctorReport& report) {
  if (report.Ports.empty()) return Json(nullptr);
  Json ports = Json::object();
  for (const PortChoice& choice : report.Ports) {
    // The key is the role in lower case, so "HTTP" would become "http"; of two choices with the
    // same role only the last would remain.
    ports[shared::text::ToLower(choice.Role)] = choice.Port;
  }
  return ports;
}

}  // namespace

std::string_view StatusWord(CheckStatus status) {
  // There is no default label, so a compiler that checks switches can point out a new enumerator.
  // kSkipped shares the final return with any value outside the enumeration.
  switch (status) {
    case CheckStatus::kOk:
      return "ok";
    case CheckStatus::kWarning:
      return "warning";
    case CheckStatus::kProblem:
      return "problem";
    case CheckStatus::kSkipped:
      break;
  }
  return "skipped";
}

std::string_view StateWord(prerequisites::ToolState state) {
  switch (state) {
    case prerequisites::ToolState::kUsable:
      return "usable";
    case prerequisites::ToolState::kNotRunning:
      return "not running";
    case prerequisites::ToolState::kNoAnswer:
      return "no answer";
    case prerequisites::ToolState::kCannotRun:
      return "cannot run";
    case prerequisites::ToolState::kMissing:
      break;
  }
  return "missing";
}

std::string DoctorDocument(const DoctorReport& report) {
  // Started as an explicit array because a default Json is null: a report without tools then gives
  // [] and not null. The other lists below do the same.
  Json tools = Json::array();
  for (const ToolFinding& tool : report.Tools) tools.push_back(ToolObject(tool));
  Json groups = Json::array();
  for (const GroupFinding& group : report.Groups) groups.push_back(GroupObject(group));
  Json checks = Json::array();
  for (const CheckFinding& check : report.Checks) {
    checks.push_back({{"name", check.Name}, {"status", StatusWord(check.Status)}, {"detail", check.Detail}});
  }
  Json clusters = Json::array();
  for (const ClusterFinding& cluster : report.Clusters) clusters.push_back(ClusterObject(cluster));
  Json problems = Json::array();
  for (const Problem& problem : report.Problems) {
    problems.push_back(
        {{"problem", problem.What}, {"fix", problem.Fix}, {"blocks_bootstrap", problem.BlocksBootstrap}});
  }
  // Braces whose elements are all pairs beginning with a string become a JSON object. The arrays
  // are moved in and must not be used afterwards. Ready() is asked at this point, so the report
  // must be complete before it is rendered.
  const Json document{
      {"ready", report.Ready()},
      {"bootstrap_mode", report.BootstrapNonInteractive ? "non-interactive" : "interactive"},
      {"tools", std::move(tools)},
      {"groups", std::move(groups)},
      {"checks", std::move(checks)},
      {"memory", {{"available_mb", report.MemoryMB}, {"recommended_mb", report.RecommendedMemoryMB}}},
      {"ports", PortsObject(report)},
      {"log_directory", report.LogDirectory},
      {"clusters", std::move(clusters)},
      {"problems", std::move(problems)},
  };
  // Program output that is not valid UTF-8 becomes U+FFFD rather than
  // failing the whole document.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace nimbrel::doctor

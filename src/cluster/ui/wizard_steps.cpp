#include "cluster/ui/wizard_steps.h"

#include <charconv>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/ui/cluster_choice.h"
#include "shared/ui/prompter.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"
#include "shared/text/strings.h"

namespace nimbrel::cluster::ui {

namespace sui = shared::ui;

namespace {

constexpr int kMinNodes = 1;
constexpr int kMaxNodes = 10;

// A plain select list without search; the creation dialogue's lists are short.
shared::Result<sui::Selection> Choose(const std::string& label, const std::vector<std::string>& items) {
  return sui::CurrentPrompter().Select(label, items, /*searchable=*/false);
}

// Whole decimal number, optional sign, nothing else.
bool ParseInt(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

}  // namespace

shared::Status ValidateWizardClusterName(const std::string& answer) {
  const std::string name(shared::text::TrimSpace(answer));
  if (name.empty()) return shared::Fail(fmt::format("{} cannot be empty", "cluster name"));
  return ValidateClusterName(name);
}

shared::Status ValidateWizardNodeCount(const std::string& answer) {
  int count = 0;
  if (!ParseInt(answer, count)) return shared::Fail(fmt::format("please enter a valid number for {}", "node count"));
  if (count < kMinNodes || count > kMaxNodes) {
    return shared::Fail(fmt::format("{} must be between {} and {}", "node count", kMinNodes, kMaxNodes));
  }
  return shared::Ok();
}

shared::Result<std::string> WizardSteps::PromptClusterName(const std::string& default_name) const {
  auto answer = sui::GetInput("Cluster Name", default_name, ValidateWizardClusterName);
  if (!answer) return shared::Fail(answer.error());
  return std::string(shared::text::TrimSpace(*answer));
}

shared::Result<ClusterType> WizardSteps::PromptClusterType() const {
  auto chosen = Choose("Cluster Type", {"k3d (Recommended for local development)",
                                        "gke (Google Kubernetes Engine - Coming Soon)"});
  if (!chosen) return shared::Fail(chosen.error());
  return ClusterType(chosen->index == 1 ? ClusterTypeGKE : ClusterTypeK3d);
}

shared::Result<int> WizardSteps::PromptNodeCount(int default_count) const {
  auto answer = sui::GetInput("Number of Worker Nodes", std::to_string(default_count), ValidateWizardNodeCount);
  if (!answer) return shared::Fail(answer.error());
  int count = 0;
  if (!ParseInt(*answer, count)) return shared::Fail(fmt::format("please enter a valid number for {}", "node count"));
  return count;
}

shared::Result<std::string> WizardSteps::PromptK8sVersion() const {
  auto chosen = Choose("Kubernetes Version", {"latest", "v1.31.5-k3s1", "v1.30.9-k3s1"});
  if (!chosen) return shared::Fail(chosen.error());
  return chosen->item;
}

shared::Result<bool> WizardSteps::ConfirmConfiguration(const ClusterConfig& config) const {
  sui::Println();
  sui::Info("Configuration Summary");
  renderConfigurationTable({
      {"Setting", "Value"},
      {"Cluster Name", config.Name},
      {"Cluster Type", config.Type},
      {"Node Count", std::to_string(config.NodeCount)},
      {"Kubernetes Version", config.K8sVersion},
  });
  auto chosen = Choose("Create cluster with this configuration?", {"Yes, create the cluster", "No, go back and modify"});
  if (!chosen) return shared::Fail(chosen.error());
  return chosen->index == 0;
}

void WizardSteps::renderConfigurationTable(const shared::ui::TableRows& rows) const {
  sui::PrintTable(rows, /*has_header=*/true);
}

}  // namespace nimbrel::cluster::ui

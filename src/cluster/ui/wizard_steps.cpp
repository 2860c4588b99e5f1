/*
 * Asks the questions of the cluster wizard one at a time and turns each answer into a typed value.
 * Text answers pass a validator inside the prompt and are then trimmed or parsed, while list
 * answers are read by position or by their text. A failed prompt comes back with its own error, so
 * callers can tell it from an answer. The steps keep no state between questions.
 */
#include "cluster/ui/wizard_steps.h"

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

// Both limits serve the validator and the final parse, so the two must keep using the same pair: 0
// and 11 are refused, 1 and 10 accepted.
constexpr int kMinNodes = 1;
constexpr int kMaxNodes = 10;

// The entries of the two fixed lists, by position.
enum class ClusterTypeChoice : int { kK3d = 0, kGKE = 1 };
// The numbers must follow the order of the items listed in ConfirmConfiguration; swapping the
// items alone would turn "go back" into a yes.
enum class ConfirmChoice : int { kCreate = 0, kGoBack = 1 };

// A plain select list without search; the creation dialogue's lists are short.
shared::Result<sui::Selection> Choose(const std::string& label, const std::vector<std::string>& items) {
  return sui::CurrentPrompter().Select(label, items, /*searchable=*/false);
}

}  // namespace

// The rules apply to the trimmed text, so "  dev " is judged as "dev". A blank answer stops at the
// first check and does not reach the name rules.
shared::Status ValidateWizardClusterName(const std::string& answer) {
  const std::string name(shared::text::TrimSpace(answer));
  if (auto st = sui::ValidateNonEmpty("cluster name")(name); !st) return st;
  return ValidateClusterName(name);
}

shared::Status ValidateWizardNodeCount(const std::string& answer) {
  return sui::ValidateIntRange("node count", kMinNodes, kMaxNodes)(answer);
}

shared::Result<std::string> WizardSteps::PromptClusterName(const std::string& default_name) const {
  auto answer = sui::GetInput("Cluster Name", default_name, ValidateWizardClusterName);
  if (!answer) return shared::Fail(answer.error());
  // The validator returns only a status, not its trimmed copy, so the answer is trimmed again here
  // to return the same text that was checked.
  return std::string(shared::text::TrimSpace(*answer));
}

shared::Result<ClusterType> WizardSteps::PromptClusterType() const {
  auto chosen = Choose("Cluster Type", {"k3d (Recommended for local development)",
                                        "gke (Google Kubernetes Engine - Coming Soon)"});
  if (!chosen) return shared::Fail(chosen.error());
  // Position 1 gives GKE and every other position k3d, so an entry added to the list would count
  // as k3d until it is handled here.
  return ClusterType(chosen->index == static_cast<int>(ClusterTypeChoice::kGKE) ? ClusterTypeGKE : ClusterTypeK3d);
}

shared::Result<int> WizardSteps::PromptNodeCount(int default_count) const {
  auto answer = sui::GetInput("Number of Worker Nodes", std::to_string(default_count), ValidateWizardNodeCount);
  if (!answer) return shared::Fail(answer.error());
  return sui::ParseIntInRange("node count", *answer, kMinNodes, kMaxNodes);
}

// The label of the chosen entry is itself the returned version, so changing a label for display
// also changes the value the caller gets.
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
  // Going back is a successful false; a prompt that failed has already returned as an error above.
  return chosen->index == static_cast<int>(ConfirmChoice::kCreate);
}

void WizardSteps::renderConfigurationTable(const shared::ui::TableRows& rows) const {
  sui::PrintTable(rows, /*has_header=*/true);
}

}  // namespace nimbrel::cluster::ui

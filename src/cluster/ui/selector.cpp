#include "cluster/ui/selector.h"

#include <cctype>

#include <fmt/format.h>

#include "cluster/ui/cluster_choice.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

std::string TitleCase(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    const auto uc = static_cast<unsigned char>(c);
    if (std::isalpha(uc) != 0) {
      if (word_start) c = static_cast<char>(std::toupper(uc));
      word_start = false;
    } else {
      word_start = std::isdigit(uc) == 0 && c != '_';
    }
  }
  return out;
}

shared::Result<std::string> Selector::SelectCluster(const std::vector<ClusterInfo>& clusters,
                                                    const std::vector<std::string>& args) const {
  if (clusters.empty()) {
    shared::ui::Error("No clusters found. Create a cluster first with: nimbrel cluster create");
    return std::string();
  }
  if (!args.empty()) return ChooseByArgument(clusters, args);

  auto chosen = SelectClusterByName(clusters, fmt::format("Select cluster for {}", operation_));
  if (!chosen) return shared::Fail(shared::Wrap("cluster selection failed", chosen.error()));
  if (!chosen->empty()) return chosen;
  showOperationCancelled();
  return std::string();
}

void Selector::showOperationCancelled() const {
  shared::ui::Info(fmt::format("No cluster selected. {} cancelled.", TitleCase(operation_)));
}

}  // namespace nimbrel::cluster::ui

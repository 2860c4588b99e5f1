#include "cluster/ui/cluster_choice.h"

#include <algorithm>

#include <fmt/format.h>

#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

std::string Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

shared::Result<std::string> ChooseByArgument(const std::vector<ClusterInfo>& clusters,
                                             const std::vector<std::string>& args) {
  std::string name = args.empty() ? std::string() : Trim(args.front());
  if (name.empty()) return shared::Fail("cluster name cannot be empty");
  const bool listed =
      std::any_of(clusters.begin(), clusters.end(), [&](const ClusterInfo& c) { return c.Name == name; });
  if (!listed) return shared::Fail(fmt::format("cluster '{}' not found", name));
  return name;
}

shared::Result<std::string> SelectClusterByName(const std::vector<ClusterInfo>& clusters,
                                                const std::string& prompt) {
  if (clusters.empty()) {
    shared::ui::Warning("No clusters found");
    return std::string();
  }
  std::vector<std::string> names;
  names.reserve(clusters.size());
  for (const auto& c : clusters) names.push_back(c.Name);
  auto chosen = shared::ui::SelectFromList(prompt, names);
  if (!chosen) return shared::Fail(chosen.error());
  return chosen->item;
}

}  // namespace nimbrel::cluster::ui

/*
 * Turns a command argument or a pick from a list into the name of one listed cluster. Both
 * functions take the list from the caller and return the name as text. The argument path checks in
 * the order blank, name rule, listed, so the not-found error is only made for a name that passed
 * the rule.
 */
#include "cluster/ui/cluster_choice.h"

#include <algorithm>

#include <fmt/format.h>

#include "cluster/models/cluster_errors.h"
#include "cluster/models/cluster_name.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"
#include "shared/text/strings.h"

namespace nimbrel::cluster::ui {

shared::Result<std::string> ChooseByArgument(const std::vector<ClusterInfo>& clusters,
                                             const std::vector<std::string>& args) {
  std::string name = args.empty() ? std::string() : std::string(shared::text::TrimSpace(args.front()));
  if (name.empty()) return shared::Fail("cluster name cannot be empty");
  // The name goes into k3d's argument list: "--all" must never get there.
  if (auto valid = ValidateClusterName(name); !valid) return shared::Fail(valid.error());
  // Whole names are compared: "dev" does not match "dev-2".
  const bool listed =
      std::any_of(clusters.begin(), clusters.end(), [&](const ClusterInfo& c) { return c.Name == name; });
  if (!listed) return shared::Fail(NewClusterNotFoundError(name));
  return name;
}

shared::Result<std::string> SelectClusterByName(const std::vector<ClusterInfo>& clusters,
                                                const std::string& prompt) {
  // An empty name is a success here, so callers must test for it before using the result.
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

/*
 * Settles which cluster an operation acts on, from a name argument or by asking the user.
 * PickCluster fetches the list and hands a non-empty one to SelectCluster, which goes by the
 * argument if there is one and otherwise opens a prompt. Failures travel back as failed results,
 * while a successful empty string means that no cluster was chosen.
 */
#include "cluster/ui/selector.h"

#include <cctype>

#include <fmt/format.h>

#include "cluster/cluster_service.h"
#include "cluster/models/cluster_errors.h"
#include "cluster/ui/cluster_choice.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

// Digits and underscores neither start nor end a word, while other non-letters end one:
// "app-of-apps" becomes "App-Of-Apps", but "k3d_node" becomes "K3d_node".
std::string TitleCase(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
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

shared::Result<std::string> Selector::PickCluster(ClusterLister& lister, const std::vector<std::string>& args,
                                                  bool verbose) const {
  auto clusters = lister.ListClusters();
  // A listing that failed says nothing about which clusters exist: its
  // error (naming k3d) is the outcome, never "no clusters".
  if (!clusters) return shared::Fail(clusters.error());
  if (clusters->empty()) {
    if (verbose) shared::ui::Info("Found 0 clusters\n");
  } else {
    if (verbose) {
      shared::ui::Info(fmt::format("Found {} clusters\n", clusters->size()));
      for (const auto& c : *clusters) {
        shared::ui::Info(fmt::format("  - {} ({})\n", shared::text::StripControl(c.Name),
                                     shared::text::StripControl(c.Status)));
      }
    }
    // SelectCluster gets no empty list from here, so its own message for that case cannot appear
    // as well as the one below.
    return SelectCluster(*clusters, args);
  }
  showNoClusters();
  return shared::Fail(shared::Reported(1, shared::Error::Typed(ErrNoClusters{}, "no clusters found")));
}

shared::Result<std::string> Selector::SelectCluster(const std::vector<ClusterInfo>& clusters,
                                                    const std::vector<std::string>& args) const {
  if (clusters.empty()) {
    showNoClusters();
    return std::string();
  }
  // The presence of an argument decides, not its content: an empty string given as the name still
  // goes this way and opens no prompt.
  if (!args.empty()) return ChooseByArgument(clusters, args);

  auto chosen = SelectClusterByName(clusters, fmt::format("Select cluster for {}", operation_));
  if (!chosen) return shared::Fail(shared::Wrap("cluster selection failed", chosen.error()));
  if (!chosen->empty()) return chosen;
  showOperationCancelled();
  return std::string();
}

void Selector::showNoClusters() {
  shared::ui::Error("No clusters found. Create a cluster first with: nimbrel cluster create");
}

void Selector::showOperationCancelled() const {
  shared::ui::Info(fmt::format("No cluster selected. {} cancelled.", TitleCase(operation_)));
}

}  // namespace nimbrel::cluster::ui

/*
 * Finds Skaffold configurations from the search root and turns the user's pick into a name, a file
 * and a directory to run in. The list works on display text alone: path_of maps each shown entry
 * back to its file, so both must hold the same sanitized string. Finding nothing, cancelling and
 * failing to select end as three distinct errors that callers can tell apart.
 */
#include "dev/ui/skaffold_ui.h"

#include <map>
#include <vector>

#include <fmt/format.h>

#include "dev/discovery/skaffold_files.h"
#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::ui {
namespace {

namespace tui = shared::ui;
constexpr std::string_view kSkaffoldReference = "https://skaffold.dev/docs/references/yaml/";

// Purely textual: "../api/skaffold.yaml" gives "../api", "skaffold.yaml" gives ".", and
// "/skaffold.yaml" gives "/" rather than an empty string.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

const shared::Error& ErrNoSkaffoldFiles() {
  // A function-local static is built on first use, so there is no initialization-order dependency,
  // and callers all get a reference to the same object.
  static const shared::Error kError("no skaffold files found");
  return kError;
}

shared::Result<ServiceSelection> SkaffoldUI::DiscoverAndSelectService() {
  discovery::WalkOptions walk;
  if (options_.Verbose) {
    walk.on_problem = [](const std::string& line) { tui::Debug(shared::text::ForCell(line)); };
  }
  const auto files = discovery::FindSkaffoldYamlFiles(options_.SearchRoot, walk);
  if (files.empty()) {
    tui::Warning("No skaffold.yaml files found in project directory");
    tui::Info("Create a skaffold.yaml file in your service directory to get started.");
    tui::Info(fmt::format("Examples: {}", kSkaffoldReference));
    return shared::Fail(ErrNoSkaffoldFiles());
  }
  tui::Success(fmt::format("\U0001F3AF Found {} skaffold configuration file(s)\n\n", files.size()));

  // The list shows service names only; a name found twice selects the file
  // that comes last in category order.
  std::vector<std::string> entries;
  std::map<std::string, std::string> path_of;
  for (const auto& category : discovery::CategorizeSkaffoldFiles(files)) {
    for (const auto& file : category.Files) {
      // A directory name is outside text, and one entry is one line.
      entries.push_back(shared::text::ForCell(file.ServiceName));
      path_of[entries.back()] = file.FilePath;
    }
  }

  auto chosen = tui::SelectFromListWithSearch("Which service would you like to use", entries);
  if (!chosen) {
    if (shared::IsCancellation(chosen.error())) {
      return shared::Fail(shared::Interrupted());
    }
    return shared::Fail(shared::Error::Typed(ErrServiceSelection{},
                                             "service selection failed: " + chosen.error().message(), chosen.error()));
  }
  if (chosen->item.empty()) return shared::Fail(shared::Error::Typed(ErrServiceSelection{}, "no service selected"));
  // The returned text, not an index, is the key, so an item that matches no entry is an error
  // instead of an empty path.
  const auto found = path_of.find(chosen->item);
  if (found == path_of.end()) {
    return shared::Fail(shared::Error::Typed(ErrServiceSelection{}, "selected service not found"));
  }
  return ServiceSelection{chosen->item, found->second, DirectoryOf(found->second)};
}

}  // namespace nimbrel::dev::ui

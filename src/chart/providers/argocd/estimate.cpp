// How many applications app-of-apps will create, from whichever source
// answers first. Only the verbose debug lines use it.

#include <algorithm>
#include <sstream>

#include <fmt/format.h>

#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/providers/argocd/output_lines.h"
#include "shared/exec/command_executor.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::text::TrimSpace;

constexpr int kAppsPerApplicationSet = 7;

int CountWords(const std::string& text) {
  std::istringstream in(text);
  int count = 0;
  for (std::string word; in >> word;) ++count;
  return count;
}

// Counts matches that do not overlap, as each search resumes behind the last match. `needle` must
// not be empty, or the search would never advance.
int CountOccurrences(std::string_view text, std::string_view needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

int Size(const std::vector<std::string_view>& lines) { return static_cast<int>(lines.size()); }

}  // namespace

// Asks the sources one after another and returns the first count above zero. A failed query gives
// an empty text and so a count of zero, which leads on to the next source. Zero as the result
// means that none of them gave a count, not that there are no applications.
int Manager::getTotalExpectedApplications(const shared::Context& ctx, const KubectlQueries& queries, bool verbose) {
  const auto debug = [verbose](const std::string& message) {
    if (verbose) shared::ui::Debug(message);
  };

  // jsonpath prints the matching names on one line with spaces between them, so words are counted
  // here, not lines.
  if (const int planned = CountWords(query(ctx, queries.PlannedApplications())); planned > 0) {
    debug(fmt::format("Detected {} applications planned by app-of-apps\n", planned));
    return planned;
  }

  // Only noted for the debug output; it never decides the count.
  if (const std::string source = query(ctx, queries.AppOfAppsSource()); !source.empty()) {
    debug(fmt::format("App-of-apps source: {}\n", ForDisplay(source)));
  }

  // The lines are views into this string, so it needs a name and must outlive them.
  const std::string resource_output = query(ctx, queries.AppOfAppsResources());
  const auto resources = NonBlankLines(resource_output);
  // The colon belongs to the prefix: without it, "ApplicationSet:web" would count as an
  // application too.
  if (const int listed = static_cast<int>(std::count_if(
          resources.begin(), resources.end(), [](std::string_view line) { return line.rfind("Application:", 0) == 0; }));
      listed > 0) {
    debug(fmt::format("Found {} total Application resources in app-of-apps status\n", listed));
    return listed;
  }

  // The name becomes an argument of `kubectl exec`, so it must be a valid object name first. An
  // empty answer fails the check and skips this source.
  const std::string server_pod(TrimSpace(query(ctx, queries.ServerPod())));
  if (IsKubernetesName(server_pod)) {
    // The client's exit status says little (it complains about its session);
    // what it prints counts.
    const std::string cli_output = query(ctx, queries.ArgoCliApps(server_pod), /*need_success=*/false);
    const auto names = NonBlankLines(cli_output);
    const int apps = static_cast<int>(
        std::count_if(names.begin(), names.end(), [](std::string_view name) { return name != kAppOfApps; }));
    if (apps > 0) {
      debug(fmt::format("Found {} applications via ArgoCD CLI\n", apps));
      return apps;
    }
  }

  // The temporary output lives until the end of the full expression, long enough for Size to count
  // the views into it.
  if (const int apps = Size(NonBlankLines(query(ctx, queries.ApplicationNames()))); apps > 0) {
    debug(fmt::format("Found {} total ArgoCD applications\n", apps));
    return apps;
  }

  // The release's values are the user's values file, repository tokens
  // included: counted here, never kept in the run log.
  shared::exec::ExecuteOptions get_values = queryOptions(queries.HelmAppOfAppsValues(), "helm");
  get_values.SecretOutput = true;
  const auto values_run = executor_->ExecuteWithOptions(ctx, get_values);
  const std::string_view values = values_run.ok() ? values_run.result.Stdout.view() : std::string_view();
  // The values are searched as plain text, not parsed. One application can carry several of these
  // keys, so the largest count is taken and not the sum: 4, 4 and 5 matches give 5, not 13.
  if (const int apps = std::max({CountOccurrences(values, "repoURL:"), CountOccurrences(values, "targetRevision:"),
                                 CountOccurrences(values, "- name:")});
      apps > 0) {
    debug(fmt::format("Estimated {} applications from helm values\n", apps));
    return apps;
  }

  // The last and roughest source: 2 sets give an estimate of 14.
  if (const int sets = Size(NonBlankLines(query(ctx, queries.ApplicationSetNames()))); sets > 0) {
    debug(fmt::format("Estimated {} applications from {} ApplicationSets\n", kAppsPerApplicationSet * sets, sets));
    return kAppsPerApplicationSet * sets;
  }

  debug("Could not determine total expected applications upfront, will discover dynamically");
  return 0;
}

}  // namespace nimbrel::chart::argocd

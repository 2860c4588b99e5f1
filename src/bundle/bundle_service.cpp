/*
 * Gathers the parts of a support bundle and packs them into one archive. CollectBundle reads the
 * local files first, then runs this program for its own documents and, once a cluster is settled,
 * queries that cluster in three rounds, where the output of one round decides what the next one
 * asks. A part that cannot be had travels on as an entry with written = false, so the list still
 * tells of it. ArchiveOf takes the finished list, trims it to the size limit and adds the index
 * last, so that the index names the trims.
 */
#include "bundle/bundle_service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bundle/application_state.h"
#include "bundle/index.h"
#include "bundle/json_fields.h"
#include "bundle/pod_state.h"
#include "bundle/tar_gz_writer.h"
#include "chart/models/chart_install_config.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "config/helm_values_modifier.h"
#include "config/secret_values.h"
#include "config/yaml_writer.h"
#include "shared/files/read_file.h"
#include "shared/json/parse.h"
#include "shared/text/secrets.h"

namespace nimbrel::bundle {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends in a slash because entry paths are appended to it as they are.
constexpr std::string_view kTopDirectory = "nimbrel-support/";
constexpr std::string_view kRunLogPrefix = "nimbrel-";
constexpr std::string_view kRunLogSuffix = ".log";

// Measured on the steady clock, so a change of the system time during the run cannot distort it.
shared::Duration Since(Clock::time_point started) { return Clock::now() - started; }

void Report(const BundleOptions& options, const Entry& entry) {
  // The callback is optional, and calling an empty std::function would throw.
  if (options.progress) options.progress(entry);
}

// A line of the index for a part that is not in the bundle.
Entry Missing(std::string path, std::string source, std::string why) {
  return {.path = std::move(path), .source = std::move(source), .status = std::move(why), .written = false};
}

// The values file with every secret replaced. Its secrets are registered
// first: from then on they are masked wherever else they appear. A file that
// cannot be read as values is left out whole: its secrets cannot be told
// apart from the rest.
Entry ValuesEntry(const std::string& path) {
  const auto started = Clock::now();
  std::error_code ec;
  const std::string source = fmt::format("{} (secrets redacted)", path);
  // With an error code passed in, exists answers false on failure instead of throwing, so a path
  // that cannot be examined is reported as "not found" too.
  if (!fs::exists(path, ec)) return Missing("helm-values.yaml", source, "not found");
  auto tree = config::HelmValuesModifier().LoadExistingValues(path);
  if (!tree) return Missing("helm-values.yaml", source, shared::exec::MaskCredentials(tree.error().message()));
  // The secrets are read out before the tree is redacted in place; afterwards their values would
  // no longer be there to register.
  for (const std::string& secret : config::SecretValues(*tree)) shared::text::RegisterSecret(secret);
  config::RedactSecrets(*tree);
  return {.path = "helm-values.yaml",
          .source = source,
          .took = Since(started),
          .content = shared::exec::MaskCredentials(config::EmitYaml(*tree))};
}

// The newest run logs, newest first; only the end of one longer than an
// entry may be.
std::vector<Entry> RunLogEntries(const BundleOptions& options) {
  std::vector<std::pair<fs::file_time_type, fs::path>> logs;
  std::error_code ec;
  // A directory that cannot be opened sets ec and gives an empty range, so the loop body does not
  // run.
  for (const auto& file : fs::directory_iterator(options.log_dir, ec)) {
    const std::string name = file.path().filename().string();
    if (!name.starts_with(kRunLogPrefix) || !name.ends_with(kRunLogSuffix) || !file.is_regular_file(ec)) continue;
    logs.emplace_back(file.last_write_time(ec), file.path());
  }
  // The checks on single files write to the same ec, so an error counts only when no log was
  // found. A readable directory without logs gives no entry at all.
  if (ec && logs.empty()) return {Missing("runs", options.log_dir, shared::exec::MaskCredentials(ec.message()))};
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Must follow the sort: with run_logs = 5 and eight logs found, the three oldest drop off the
  // end.
  if (logs.size() > options.run_logs) logs.resize(options.run_logs);

  std::vector<Entry> entries;
  for (const auto& [_, path] : logs) {
    const auto started = Clock::now();
    const std::string name = "runs/" + path.filename().string();
    // Read under the bundle's limit, not the entry's, because the end of the log is what is kept:
    // a 12 MiB log loses its first 2 MiB below.
    auto content = shared::files::ReadFile(path.string(), kBundleLimit);
    if (!content) {
      entries.push_back(Missing(name, path.string(), content.error().message()));
      continue;
    }
    Entry entry{.path = name, .source = path.string()};
    if (content->size() > kEntryLimit) {
      content->erase(0, content->size() - kEntryLimit);
      entry.cut = fmt::format("cut to its last {} MiB", kEntryLimit >> 20);
    }
    entry.content = shared::exec::MaskCredentials(*content);
    entry.took = Since(started);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Puts the context and namespace ahead of the subcommand, as in "--context c -n web get pods".
// `rest` is taken by value so that its strings can be moved.
std::vector<std::string> In(const std::string& kube_context, const std::string& ns, std::vector<std::string> rest) {
  std::vector<std::string> args = {"--context", kube_context, "-n", ns};
  args.insert(args.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return args;
}

// In JSON: kubectl's table of events depends on what the server prints,
// and the newer event API leaves the table's time column empty.
ProgramEntry WarningEvents(const std::string& kube_context, const std::string& ns) {
  return Query(fmt::format("cluster/events/{}.json", ns), "kubectl",
               In(kube_context, ns, {"get", "events", "--field-selector", "type=Warning", "-o", "json"}));
}

ProgramEntry HelmReleases(const std::string& kube_context) {
  // The anchors make the filter match whole names, so a release whose name merely contains one of
  // the two stays out.
  return Query("cluster/helm-releases.json", "helm",
               {"list", "--kube-context", kube_context, "--all-namespaces", "--filter",
                fmt::format("^({}|{})$", chart::kArgoCDRelease, chart::kAppOfAppsRelease), "--output", "json"});
}

// Appends `more` to `entries`.
void Append(std::vector<Entry>& entries, std::vector<Entry> more) {
  entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The cluster's entries: the status document, events, releases, then the
// pods that are not ready and their containers' logs.
shared::Status AddClusterEntries(const BundleOptions& options, const kube::Target& target,
                                 std::vector<Entry>& entries) {
  const std::string& kube_context = target.Context;
  auto run = [&](const std::vector<ProgramEntry>& programs) -> shared::Result<std::vector<Entry>> {
    return RunProgramEntries(options.ctx, *options.executor, programs, options.progress);
  };
  // The status document has to stay first in this list, since first->front() is parsed for the
  // namespaces below.
  auto first = run({ApplicationsEntry(options.program, target),
                    WarningEvents(kube_context, chart::argocd::kArgoNamespace), HelmReleases(kube_context)});
  if (!first) return shared::Fail(first.error());
  // Has to come before the Append, which moves the entries and their content away.
  const std::vector<std::string> namespaces = NotReadyNamespaces(first->front().content);
  Append(entries, std::move(*first));

  // Per namespace its events (ArgoCD's are there already), then its pods.
  std::vector<ProgramEntry> listings;
  std::vector<std::pair<size_t, std::string>> pod_listings;  // index in `listings`, namespace
  for (const std::string& ns : namespaces) {
    if (ns != chart::argocd::kArgoNamespace) listings.push_back(WarningEvents(kube_context, ns));
    // Taken before the pod listing is pushed, so the size is that listing's index. For ArgoCD's
    // namespace followed by "web", the listings are pods, events, pods, and the indexes kept are 0
    // and 2.
    pod_listings.emplace_back(listings.size(), ns);
    listings.push_back(
        Query(fmt::format("cluster/pods/{}.json", ns), "kubectl", In(kube_context, ns, {"get", "pods", "-o", "json"})));
  }
  auto listed = run(listings);
  if (!listed) return shared::Fail(listed.error());

  std::vector<ProgramEntry> logs;
  for (const auto& [at, ns] : pod_listings) {
    // Results come back in the order of `listings`, which is what makes `at` valid here. A listing
    // that failed and left no readable JSON yields no pods and so no log queries.
    for (const PodContainers& pod : NotReadyPods((*listed)[at].content)) {
      for (const std::string& container : pod.containers) {
        logs.push_back(Query(fmt::format("cluster/logs/{}/{}/{}.log", ns, pod.pod, container), "kubectl",
                             In(kube_context, ns, {"logs", pod.pod, "-c", container, "--tail=500"})));
      }
    }
  }
  // Only now may the listings be moved into `entries`: the loop above still read their content.
  Append(entries, std::move(*listed));
  auto logged = run(logs);
  if (!logged) return shared::Fail(logged.error());
  Append(entries, std::move(*logged));
  return shared::Ok();
}

// The k3d cluster chosen among those `nimbrel cluster list` printed.
shared::Result<kube::Target> K3dTargetOf(const Entry& clusters, const BundleOptions& options) {
  auto chosen = ChooseCluster(clusters, options);
  if (!chosen) return shared::Fail(chosen.error());
  return kube::K3dTarget(*chosen);
}

// The doctor's document, for the context the user named if any.
ProgramEntry DoctorEntry(const BundleOptions& options) {
  std::vector<std::string> args = {"doctor"};
  if (options.target) args.insert(args.end(), {"--kube-context", options.target->Context});
  args.insert(args.end(), {"-o", "json"});
  return Query("doctor.json", options.program, std::move(args));
}

}  // namespace

shared::Result<std::string> ChooseCluster(const Entry& clusters, const BundleOptions& options) {
  // Decides by the shape of the content before looking at the status, because a failed listing may
  // still have printed a usable explanation.
  const auto doc = shared::json::Parse(clusters.content);
  if (!doc.is_array()) {
    // A listing that failed printed its error document.
    if (std::string error = TextAt(doc, {"error"}); !error.empty()) return shared::Fail(error);
    return shared::Fail(clusters.status == "ok" ? "the cluster listing is no list of clusters" : clusters.status);
  }
  std::vector<std::string> names;
  for (const auto& cluster : doc) {
    // A cluster without a text name is passed over, so the counts below cover named clusters only.
    if (std::string name = TextAt(cluster, {"name"}); !name.empty()) names.push_back(std::move(name));
  }
  if (!options.cluster.empty()) {
    // A cluster the user named has to be in the listing; a misspelt name is an error even when
    // just one cluster exists, rather than falling back to that one.
    if (std::find(names.begin(), names.end(), options.cluster) != names.end()) return options.cluster;
    return shared::Fail(fmt::format("cluster '{}' not found", options.cluster));
  }
  if (names.empty()) return shared::Fail("no k3d cluster");
  if (names.size() == 1) return names.front();
  if (options.pick_one) return options.pick_one(names);
  return shared::Fail(fmt::format("several clusters ({}): name one: nimbrel support-bundle <cluster>",
                                  fmt::join(names, ", ")));
}

shared::Result<std::vector<Entry>> CollectBundle(const BundleOptions& options) {
  // Files first: the values file's secrets are registered before any
  // program's output is masked, and this run's own log does not exist yet.
  std::vector<Entry> files;
  files.push_back(ValuesEntry(options.values_file));
  Append(files, RunLogEntries(options));
  // Files are reported ahead of the programs because they are done first, although they end up
  // last in the returned list.
  for (const Entry& entry : files) Report(options, entry);

  std::vector<ProgramEntry> programs = {Query("version.txt", options.program, {"--version"}), DoctorEntry(options)};
  // k3d's clusters say nothing about a context nimbrel did not create.
  const bool k3d = !options.target || options.target->Local;
  // Has to remain the last program: entries->back() is read as the cluster listing below.
  if (k3d) programs.push_back(Query("clusters.json", options.program, {"cluster", "list", "-o", "json"}));
  auto entries = RunProgramEntries(options.ctx, *options.executor, programs, options.progress);
  if (!entries) return shared::Fail(entries.error());

  // With a target given, K3dTargetOf is not evaluated, so it does not matter that the last entry
  // may then be the doctor's.
  auto target = options.target ? shared::Result<kube::Target>(*options.target) : K3dTargetOf(entries->back(), options);
  if (target) {
    if (auto added = AddClusterEntries(options, *target, *entries); !added) return shared::Fail(added.error());
  } else {
    // Having no cluster to ask is no failure of the bundle; the reason becomes a line of the
    // index, and the entries gathered so far are kept.
    entries->push_back(Missing("cluster", "", fmt::format("no cluster entries: {}", target.error().message())));
    Report(options, entries->back());
  }
  Append(*entries, std::move(files));
  return entries;
}

shared::Result<std::string> ArchiveOf(std::vector<Entry> entries, std::time_t mtime) {
  // The bytes still free, handed out in list order, so the entries at the end are the first to
  // suffer. With 95 MiB used, an 8 MiB entry is cut to 5 MiB and room drops to 0; a later entry
  // with content is then cut to nothing but still added as an empty file.
  size_t room = kBundleLimit;
  for (Entry& entry : entries) {
    if (!entry.written || entry.content.size() <= room) {
      // Parts that are not written take no room, whatever they hold.
      room -= entry.written ? entry.content.size() : 0;
      continue;
    }
    entry.content.resize(room);
    entry.cut = fmt::format("cut: the bundle's {} MiB were full", kBundleLimit >> 20);
    room = 0;
  }
  TarGzWriter archive(mtime);
  for (const Entry& entry : entries) {
    if (!entry.written) continue;
    if (auto added = archive.Add(fmt::format("{}{}", kTopDirectory, entry.path), entry.content); !added) {
      return shared::Fail(added.error());
    }
  }
  // Built from the whole list, left-out parts included, and after the cuts above, so their notes
  // are in it.
  if (auto added = archive.Add(fmt::format("{}{}", kTopDirectory, kIndexPath), IndexText(entries)); !added) {
    return shared::Fail(added.error());
  }
  return archive.Finish();
}

}  // namespace nimbrel::bundle

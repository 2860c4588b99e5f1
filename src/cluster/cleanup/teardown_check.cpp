/*
 * Looks for what is left of a cluster after its deletion. CheckTeardown starts five queries
 * against k3d, docker and kubectl, waits for all of them, and then turns each result into entries
 * of one TeardownCheck. Something found becomes a Leftover with the command that removes it; a
 * query that failed or could not be parsed becomes an Unchecked line, so a missing answer is not
 * mistaken for an absence. The helpers at the top turn single output lines into those entries.
 */
#include "cluster/cleanup/teardown_check.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "cluster/providers/k3d/k3d_listing.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::cluster {
namespace {

using shared::exec::Execution;

// More than this of one kind is summed up in one line with the command
// that lists them all.
constexpr std::size_t kMaxListed = 50;

// The listed lines of one query's output, at most kMaxListed of them; the
// rest as one "<n> more <kind>" line that names `list_command`.
void AddListed(TeardownCheck& check, std::string_view output, std::string_view kind,
               const std::string& list_command, Leftover (*leftover)(std::string_view line)) {
  const auto lines = shared::text::NonBlankLines(output);
  // The caller's function turns one line into an entry, so containers and networks share this
  // limit.
  for (std::size_t i = 0; i < lines.size() && i < kMaxListed; ++i) check.Leftovers.push_back(leftover(lines[i]));
  // With 53 containers the list gets 50 entries and then "3 more containers", whose command lists
  // them instead of removing them.
  if (lines.size() > kMaxListed) {
    check.Leftovers.push_back({fmt::format("{} more {}", lines.size() - kMaxListed, kind), list_command});
  }
}

// "<id> <name>", as the container query prints it.
Leftover Container(std::string_view line) {
  // "0123456789ab k3d-dev-server-0" is named by its second part and removed by its id. A line
  // without a space serves as both, since substr up to npos takes the whole line.
  const auto space = line.find(' ');
  const std::string id = shared::text::ForCell(line.substr(0, space));
  const std::string name =
      space == std::string_view::npos ? id : shared::text::ForCell(shared::text::TrimSpace(line.substr(space)));
  return {"container " + name, "docker rm -f " + id};
}

Leftover Network(std::string_view line) {
  const std::string name = shared::text::ForCell(line);
  return {"network " + name, "docker network rm " + name};
}

// k3d's volume for images imported into the cluster. Docker's name filter
// matches parts of names, so only the exact name counts: "k3d-dev-images"
// must not name the volume of a cluster "dev-x".
std::string ImagesVolume(const std::string& name) { return "k3d-" + name + "-images"; }

std::string Failure(const Execution& run) { return shared::text::ForCell(run.status.error().message()); }

}  // namespace

shared::Result<TeardownCheck> CheckTeardown(shared::exec::CommandExecutor& executor, const shared::Context& ctx,
                                            const std::string& name) {
  // Done before anything starts: a name that is not a valid cluster name ends the check here and
  // never reaches a command line.
  auto context = KubeContext(name);
  if (!context) return shared::Fail(context.error());
  const std::string label = "label=k3d.cluster=" + name;

  // Five small read-only queries: started together, then collected.
  auto k3d = executor.Start(ctx, K3dClusterListQuery());
  using shared::exec::QueryOptions;
  auto containers =
      executor.Start(ctx, QueryOptions("docker", {"ps", "-a", "--filter", label, "--format", "{{.ID}} {{.Names}}"}));
  auto networks =
      executor.Start(ctx, QueryOptions("docker", {"network", "ls", "--filter", label, "--format", "{{.Name}}"}));
  const std::string volume = ImagesVolume(name);
  auto volumes =
      executor.Start(ctx, QueryOptions("docker", {"volume", "ls", "--filter", "name=" + volume, "--format", "{{.Name}}"}));
  auto contexts = executor.Start(ctx, KubeContextsQuery());
  // Since the queries already run side by side, collecting them in turn takes about as long as the
  // slowest one, not the sum.
  const Execution listed = k3d->Finish();
  const Execution container_run = containers->Finish();
  const Execution network_run = networks->Finish();
  const Execution volume_run = volumes->Finish();
  const Execution context_run = contexts->Finish();
  // Has to come before the results are read: queries cut short by a cancellation would otherwise
  // be listed as Unchecked, as if the tools had failed.
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));

  TeardownCheck check;
  // Three outcomes: the query failed, its output could not be parsed, or the list is searched for
  // the exact name.
  if (!listed.ok()) {
    check.Unchecked.push_back("k3d clusters: " + Failure(listed));
  } else if (auto clusters = ParseK3dClusterList(listed.result.Stdout); !clusters) {
    check.Unchecked.push_back("k3d clusters: failed to parse cluster list JSON: " +
                              shared::text::ForCell(clusters.error().message()));
  } else if (std::any_of(clusters->begin(), clusters->end(), [&](const auto& c) { return c.Name == name; })) {
    check.Leftovers.push_back({"cluster " + name + " (k3d still lists it)", "k3d cluster delete " + name});
  }

  if (container_run.ok()) {
    AddListed(check, container_run.result.Stdout, "containers", "docker ps -a --filter " + label, Container);
  } else {
    check.Unchecked.push_back("docker containers: " + Failure(container_run));
  }

  if (network_run.ok()) {
    AddListed(check, network_run.result.Stdout, "networks", "docker network ls --filter " + label, Network);
  } else {
    check.Unchecked.push_back("docker networks: " + Failure(network_run));
  }

  if (!volume_run.ok()) {
    check.Unchecked.push_back("docker volumes: " + Failure(volume_run));
  } else {
    const auto lines = shared::text::NonBlankLines(volume_run.result.Stdout);
    // Whole names are compared. For cluster "dev" the filter also lets "old-k3d-dev-images"
    // through, which is not this cluster's volume.
    if (std::find(lines.begin(), lines.end(), volume) != lines.end()) {
      check.Leftovers.push_back({"volume " + volume, "docker volume rm " + volume});
    }
  }

  if (!context_run.ok()) {
    check.Unchecked.push_back("kube contexts: " + Failure(context_run));
  } else {
    const auto names = KubeContextNames(context_run.result.Stdout);
    // The context looked for is the one KubeContext derived from the name at the start.
    if (std::find(names.begin(), names.end(), *context) != names.end()) {
      check.Leftovers.push_back({"kube context " + *context, "kubectl config delete-context " + *context});
    }
  }
  return check;
}

}  // namespace nimbrel::cluster

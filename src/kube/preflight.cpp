/*
 * Decides whether a cluster is ready for the installation by running a batch of kubectl queries
 * side by side and judging the finished runs one after another. Preflight validates its options,
 * starts and collects the runs, and gives up with an error if the context or a run was cut short.
 * Otherwise each check appends its findings to a shared PreflightReport, so the order of the calls
 * is the order the user reads. Failures that belong to the cluster become checks in the report,
 * not errors, and RequirePassed later turns the problems into a single error.
 */
#include "kube/preflight.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "kube/cluster_classes.h"
#include "kube/kubectl_query.h"
#include "kube/supported_versions.h"
#include "shared/error/ending.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

using shared::exec::Execution;
using shared::exec::StartedCommand;

// Binary megabytes: "8048764Ki" is 8241934336 bytes and prints as 7860 MB, the remainder dropped.
constexpr std::uint64_t kBytesPerMB = 1048576;

// Every query of one preflight, started before any is waited for.
struct Runs {
  Execution version;
  Execution nodes;
  Execution storage_classes;
  // Empty when the options ask for no ingress, as the query is then not started.
  std::optional<Execution> ingress_classes;
  // One run per permission, in the same order; CheckPermissions pairs the two by index.
  std::vector<Execution> access;
};

Runs RunAll(const shared::Context& ctx, shared::exec::CommandExecutor& executor, const PreflightOptions& options,
            const std::vector<Permission>& permissions) {
  const std::string& context = options.kube_context;
  auto version = executor.Start(ctx, ServerVersionQuery(context));
  auto nodes = executor.Start(ctx, NodesQuery(context));
  auto storage = executor.Start(ctx, ClassListQuery(context, ClassKind::kStorage));
  // Stays null when no ingress is asked for, which is what the test before its Finish relies on.
  std::unique_ptr<StartedCommand> ingress;
  if (options.ingress) ingress = executor.Start(ctx, ClassListQuery(context, ClassKind::kIngress));
  std::vector<std::unique_ptr<StartedCommand>> access;
  access.reserve(permissions.size());
  for (const Permission& permission : permissions) {
    access.push_back(executor.Start(ctx, AccessQuery(context, permission)));
  }

  // Waiting one by one costs no parallelism, as all commands are already running. Every run is
  // collected, even after a failed one, so the checks can report all faults together.
  Runs runs{version->Finish(), nodes->Finish(), storage->Finish(), std::nullopt, {}};
  if (ingress) runs.ingress_classes = ingress->Finish();
  runs.access.reserve(access.size());
  for (auto& started : access) runs.access.push_back(started->Finish());
  return runs;
}

// The first run that ended for a reason other than its own failure: a time
// limit, the user's interruption, closed output.
const Execution* FirstEnded(const Runs& runs) {
  // These pointers refer into `runs`, and so does the one returned; the caller must keep its Runs
  // alive while using it.
  std::vector<const Execution*> all{&runs.version, &runs.nodes, &runs.storage_classes};
  if (runs.ingress_classes) all.push_back(&*runs.ingress_classes);
  for (const Execution& run : runs.access) all.push_back(&run);
  for (const Execution* run : all) {
    // An ordinary failure is passed over here because it can be an answer: a denied permission,
    // for one, is a run that exits with status 1.
    if (!run->ok() && shared::EndingOf(run->status.error()) != shared::Ending::kFailed) return run;
  }
  return nullptr;
}

// Cleans the text for the terminal before quoting it; for names that come from the user or the
// values.
std::string Quoted(const std::string& text) { return shared::text::go_quote(shared::text::ForCell(text)); }

void CheckVersion(PreflightReport& report, const std::string& version) {
  // Unreadable and unsupported versions are both problems, but are told apart so the user knows
  // whether to change the cluster or look at what it reported.
  const auto minor = ParseMinorVersion(version);
  if (!minor) {
    report.checks.push_back({"Kubernetes version",
                             CheckState::kProblem,
                             fmt::format("{} is no version we can read; supported: {}", version, SupportedRange()),
                             {}});
  } else if (!IsSupported(*minor)) {
    report.checks.push_back({"Kubernetes version",
                             CheckState::kProblem,
                             fmt::format("{} is outside the supported range {}", version, SupportedRange()),
                             {}});
  } else {
    report.checks.push_back(
        {"Kubernetes version", CheckState::kOk, fmt::format("{} (supported: {})", version, SupportedRange()), {}});
  }
}

void CheckPermissions(PreflightReport& report, const std::vector<Permission>& permissions,
                      const std::vector<Execution>& runs) {
  PreflightCheck check{"Permissions", CheckState::kOk, "", {}};
  // Counted apart from the denials: an unanswered question is no proof of a missing right, and
  // missing_permissions must hold proven denials alone.
  std::size_t unknown = 0;
  for (std::size_t i = 0; i < permissions.size(); ++i) {
    switch (AccessOf(runs[i])) {
      case Access::kAllowed:
        break;
      case Access::kDenied:
        report.missing_permissions.push_back(permissions[i]);
        check.items.push_back("cannot " + Describe(permissions[i]));
        break;
      case Access::kUnknown:
        ++unknown;
        check.items.push_back(fmt::format("could not check {}: {}", Describe(permissions[i]), KubectlFailure(runs[i])));
        break;
    }
  }
  // Each denied or unanswered permission left an item, so no items means that all were allowed.
  if (check.items.empty()) {
    check.detail = fmt::format("all {} kinds of change the installation makes are allowed", permissions.size());
  } else {
    // Unanswered questions block the installation just as denials do. With two denied and one
    // unanswered out of 13, the detail reads "2 of 13 missing, 1 not checked".
    check.state = CheckState::kProblem;
    const std::size_t missing = report.missing_permissions.size();
    check.detail = unknown == 0 ? fmt::format("{} of {} missing", missing, permissions.size())
                                : fmt::format("{} of {} missing, {} not checked", missing, permissions.size(), unknown);
  }
  report.checks.push_back(std::move(check));
}

void CheckMemory(PreflightReport& report, const PreflightOptions& options, const Execution& run) {
  // Short memory warns, as this machine's memory check does for a local
  // cluster: the platform may still come up with fewer applications.
  if (!run.ok()) {
    report.checks.push_back(
        {"Cluster memory", CheckState::kWarning, "could not list the nodes: " + KubectlFailure(run), {}});
    return;
  }
  auto nodes = ParseNodeMemory(run.result.Stdout);
  if (!nodes) {
    report.checks.push_back(
        {"Cluster memory", CheckState::kWarning, shared::text::ForCell(nodes.error().message()), {}});
    return;
  }
  // Stored before the verdict, so the report carries the figures even when memory is short or
  // nothing is required. When the listing fails, the early returns above leave the defaults.
  report.facts.node_count = nodes->node_count;
  report.facts.allocatable_memory_bytes = nodes->allocatable_bytes;
  const std::string figures =
      fmt::format("{} MB allocatable on {} node(s), {} MB recommended", nodes->allocatable_bytes / kBytesPerMB,
                  nodes->node_count, options.required_memory_bytes / kBytesPerMB);
  // Zero means that no amount was asked for. It has to be tested first, since no sum is below zero
  // and the check would otherwise claim to have passed.
  if (options.required_memory_bytes == 0) {
    report.checks.push_back({"Cluster memory",
                             CheckState::kSkipped,
                             fmt::format("{} MB allocatable on {} node(s); nothing required",
                                         nodes->allocatable_bytes / kBytesPerMB, nodes->node_count),
                             {}});
  } else if (nodes->allocatable_bytes < options.required_memory_bytes) {
    report.checks.push_back(
        {"Cluster memory", CheckState::kWarning, figures + "; the charts may not deploy successfully", {}});
  } else {
    report.checks.push_back({"Cluster memory", CheckState::kOk, figures, {}});
  }
}

// The classes of one kind, or the check that says why they are unknown.
std::optional<std::vector<ClusterClass>> ReadClasses(PreflightReport& report, const char* check_name,
                                                     const Execution& run, ClassKind kind) {
  // Both failure paths add the check themselves before returning nullopt, so a caller just returns
  // and must not add another under the same name. An empty list is a valid result and is left for
  // the caller to judge.
  if (!run.ok()) {
    report.checks.push_back(
        {check_name,
         CheckState::kProblem,
         fmt::format("could not list the {}: {}", kind == ClassKind::kIngress ? "ingress classes" : "storage classes",
                     KubectlFailure(run)),
         {}});
    return std::nullopt;
  }
  auto classes = ParseClassList(run.result.Stdout, kind);
  if (!classes) {
    report.checks.push_back({check_name, CheckState::kProblem, shared::text::ForCell(classes.error().message()), {}});
    return std::nullopt;
  }
  return std::move(*classes);
}

void CheckIngressClass(PreflightReport& report, const PreflightOptions& options, const std::optional<Execution>& run) {
  constexpr const char* kName = "Ingress class";
  // RunAll fills the run exactly when an ingress is asked for. Testing both also guards the two
  // dereferences below.
  if (!options.ingress || !run) {
    report.checks.push_back({kName, CheckState::kSkipped, "the values ask for no ingress", {}});
    return;
  }
  const auto classes = ReadClasses(report, kName, *run, ClassKind::kIngress);
  if (!classes) return;
  const config::IngressRequest& wanted = *options.ingress;
  const std::string offered = DescribeClasses(*classes);
  // A class named in the values must exist under exactly that name; whether the cluster marks it
  // as default plays no part. This branch always returns, so the code after it deals with values
  // that name no class.
  if (!wanted.class_name.empty()) {
    const bool found = std::any_of(classes->begin(), classes->end(),
                                   [&](const ClusterClass& c) { return c.name == wanted.class_name; });
    if (found) {
      report.checks.push_back({kName, CheckState::kOk, Quoted(wanted.class_name) + " exists", {}});
    } else {
      report.checks.push_back({kName,
                               CheckState::kProblem,
                               fmt::format("no ingress class {}, which the values name ({}); the cluster has: {}",
                                           Quoted(wanted.class_name), wanted.class_key, offered),
                               {}});
    }
    return;
  }
  // Without a name, an empty list is the problem. One class or more passes, and the detail lists
  // them with any default marked.
  if (classes->empty()) {
    report.checks.push_back({kName,
                             CheckState::kProblem,
                             fmt::format("no ingress class, and the values ask for an ingress ({}); name one "
                                         "under {} or install an ingress controller",
                                         wanted.asked_by, wanted.class_key),
                             {}});
    return;
  }
  report.checks.push_back({kName, CheckState::kOk, offered, {}});
}

void CheckStorageClass(PreflightReport& report, const Execution& run) {
  constexpr const char* kName = "Storage class";
  const auto classes = ReadClasses(report, kName, run, ClassKind::kStorage);
  if (!classes) return;
  // Having classes is not enough: with "a, b" and no default the check fails, because claims that
  // name no class depend on the default. An empty list fails the same way and is described as
  // "none".
  const bool has_default =
      std::any_of(classes->begin(), classes->end(), [](const ClusterClass& c) { return c.is_default; });
  if (has_default) {
    report.checks.push_back({kName, CheckState::kOk, DescribeClasses(*classes), {}});
    return;
  }
  report.checks.push_back(
      {kName,
       CheckState::kProblem,
       fmt::format("no default storage class: the platform's volume claims name none (the cluster has: {})",
                   DescribeClasses(*classes)),
       {}});
}

}  // namespace

bool PreflightReport::Passed() const {
  // Warnings and skipped checks do not count against the cluster, so short memory alone still
  // passes. A report with no checks passes too.
  return std::none_of(checks.begin(), checks.end(),
                      [](const PreflightCheck& check) { return check.state == CheckState::kProblem; });
}

shared::Result<PreflightReport> Preflight(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                          const PreflightOptions& options) {
  // Both option checks come before anything is started, so a bad context name never reaches a
  // command line and an empty namespace never turns the namespaced questions into cluster-wide
  // ones.
  if (auto valid = ValidateKubeContextName(options.kube_context); !valid) return shared::Fail(valid.error());
  if (options.argocd_namespace.empty()) return shared::Fail("preflight: no ArgoCD namespace given");
  const auto permissions = InstallationPermissions(options.argocd_namespace);
  const Runs runs = RunAll(ctx, executor, options, permissions);
  // Comes before any run is judged: once the context has ended, failed runs say more about the
  // interruption than about the cluster.
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
  // One run cut short ends the whole preflight, as a report built on it would blame the cluster.
  // The run's error stays as the cause, so callers can still tell a time limit from an
  // interruption.
  if (const Execution* ended = FirstEnded(runs)) {
    return shared::Fail(
        shared::Error::Wrapping(fmt::format("failed to check kube context {}: {}", Quoted(options.kube_context),
                                            ended->status.error().message()),
                                ended->status.error()));
  }

  PreflightReport report;
  report.kube_context = options.kube_context;
  if (!runs.version.ok()) {
    // Nothing else can be known of a server that does not answer.
    report.checks.push_back(
        {"Kubernetes API", CheckState::kProblem, NoServerAnswer(options.kube_context, runs.version).message(), {}});
    // The remaining checks are listed as skipped under their usual names, so the report shows what
    // was left unchecked.
    for (const char* name : {"Kubernetes version", "Permissions", "Cluster memory", "Ingress class", "Storage class"}) {
      report.checks.push_back({name, CheckState::kSkipped, "not checked: the server did not answer", {}});
    }
    return report;
  }
  auto version = ParseServerVersion(runs.version.result.Stdout);
  // An unreadable version is a problem but does not stop here: the server did answer, so the
  // checks after this still have something to say.
  if (!version) {
    report.checks.push_back(
        {"Kubernetes API", CheckState::kProblem, shared::text::ForCell(version.error().message()), {}});
  } else {
    report.facts.server_version = *version;
    report.checks.push_back({"Kubernetes API", CheckState::kOk, "answers", {}});
    CheckVersion(report, *version);
  }
  CheckPermissions(report, permissions, runs.access);
  CheckMemory(report, options, runs.nodes);
  CheckIngressClass(report, options, runs.ingress_classes);
  CheckStorageClass(report, runs.storage_classes);
  return report;
}

shared::Status RequirePassed(const PreflightReport& report) {
  if (report.Passed()) return shared::Ok();
  // The text is one headline and then a line per problem; warnings are left out.
  std::string text =
      fmt::format("the cluster of kube context {} is not ready for the installation:", Quoted(report.kube_context));
  for (const PreflightCheck& check : report.checks) {
    if (check.state != CheckState::kProblem) continue;
    // A check with items prints those in place of its detail, so each denied permission gets its
    // own line, such as "Permissions: cannot create namespaces (cluster-wide)", and the "1 of 13
    // missing" summary is dropped.
    if (check.items.empty()) {
      text += fmt::format("\n  - {}: {}", check.name, check.detail);
      continue;
    }
    for (const std::string& item : check.items) text += fmt::format("\n  - {}: {}", check.name, item);
  }
  return shared::Fail(text);
}

}  // namespace nimbrel::kube

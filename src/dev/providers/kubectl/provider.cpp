/*
 * Answers the developer workflows' questions about a cluster by running kubectl and turning its
 * text or JSON into namespaces, service records and typed errors. The queries go through query(),
 * which puts the chosen cluster's context in front of the arguments and applies the cluster time
 * limit. Service lookups ask for JSON first; when that cannot be read they drop to single-field
 * jsonpath queries, and the list fallback goes back through GetService name by name. An
 * interrupted caller's context is told apart from a kubectl failure, so that Ctrl+C is not
 * reported as a missing service or a broken connection.
 */
#include "dev/providers/kubectl/provider.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "dev/providers/kubectl/service_json.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::kubectl {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;

// The words of `text` separated by runs of white space.
std::vector<std::string> Fields(std::string_view text) {
  // The inner loops skip one run of white space, then one word: " a  b\n" gives "a" and "b". The
  // casts are needed because std::isspace is undefined for a negative char.
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing white space leaves start at the end of the text; the test keeps an empty word out
    // of the result.
    if (i > start) fields.emplace_back(text.substr(start, i - start));
  }
  return fields;
}

// "<context>: <cause>" with the cause kept; an interruption stays one.
Error QueryFailure(const Context& ctx, const std::string& context, const Error& cause) {
  // Tested before the cause is wrapped, because a run cut short by the caller also comes back as a
  // failed run.
  if (shared::WasInterrupted(ctx)) return shared::EndOf(ctx);
  return Error::Typed(ErrKubectlQuery{}, context + ": " + cause.message(), cause);
}

// The counterpart of QueryFailure for lookups by name: the message stands alone, without kubectl's
// text or a cause.
Error NotFound(const Context& ctx, std::string message) {
  if (shared::WasInterrupted(ctx)) return shared::EndOf(ctx);
  return Error::Typed(ErrNotFound{}, std::move(message));
}

// Prints one "namespace name" line per item, such as "shop cart-0". searchResourceByType relies on
// both separators: the newline between items and the space between the two fields.
constexpr std::string_view kSearchTemplate =
    "jsonpath={range .items[*]}{.metadata.namespace}{\" \"}{.metadata.name}{\"\\n\"}{end}";

}  // namespace

Provider::Provider(std::shared_ptr<shared::exec::CommandExecutor> executor, ProviderOptions options)
    : executor_(std::move(executor)), options_(std::move(options)) {}

std::unique_ptr<Provider> NewProvider(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                      ProviderOptions options) {
  return std::make_unique<Provider>(std::move(executor), std::move(options));
}

shared::Result<std::vector<std::string>> WithKubeContext(const std::string& cluster_name,
                                                         std::vector<std::string> args) {
  if (cluster_name.empty()) return args;
  auto context = cluster::KubeContext(cluster_name);
  if (!context) return Fail(context.error());
  // The option goes before the subcommand, so the caller's arguments keep their order: {"get",
  // "pods"} for cluster "dev" becomes {"--context", "k3d-dev", "get", "pods"}.
  args.insert(args.begin(), {"--context", std::move(*context)});
  return args;
}

shared::Result<std::vector<std::string>> WithKubeContext(const std::optional<kube::Target>& target,
                                                         const std::string& cluster_name,
                                                         std::vector<std::string> args) {
  if (!target) return WithKubeContext(cluster_name, std::move(args));
  // The target's context is used as given, without the k3d- prefix, so it has its own check before
  // it becomes an argument.
  if (auto valid = kube::ValidateContextName(target->Context); !valid) return Fail(valid.error());
  args.insert(args.begin(), {"--context", target->Context});
  return args;
}

shared::exec::Execution Provider::query(const Context& ctx, std::vector<std::string> args) const {
  auto aimed = WithKubeContext(options_.Target, options_.ClusterName, std::move(args));
  // A refused context is returned as a failed Execution with empty output and kubectl is not
  // started. Callers thus need a single test, run.ok(), for both a refused and a failed run.
  if (!aimed) return shared::exec::Execution{{-1, "", "", {}}, Fail(aimed.error())};
  return executor_->Query(ctx, "kubectl", std::move(*aimed), shared::exec::TimeLimit::kCluster);
}

void Provider::debug(const std::string& line) const {
  // These lines carry raw kubectl output and error texts, so they pass through StripControl before
  // they reach the terminal.
  if (options_.Verbose) shared::ui::Print(StripControl(line));
}

shared::Result<std::vector<std::string>> Provider::GetNamespaces(const Context& ctx) {
  auto run = query(ctx, {"get", "namespaces", "-o", "jsonpath={.items[*].metadata.name}"});
  if (!run.ok()) return Fail(QueryFailure(ctx, "failed to get namespaces", run.status.error()));
  // The jsonpath prints the names on one line with spaces between them, and a Kubernetes name
  // holds no white space, so splitting is exact. Empty output is an empty list, not an error.
  return Fields(run.result.Stdout);
}

shared::Status Provider::ValidateNamespace(const Context& ctx, const std::string& namespace_name) {
  if (auto valid = ValidateResourceName(namespace_name, "namespace"); !valid) return valid;
  auto run = query(ctx, {"get", "namespace", namespace_name});
  // A failed run that was not an interruption becomes ErrNotFound whatever kubectl's reason was;
  // the reason is not part of the message.
  if (!run.ok()) return Fail(NotFound(ctx, fmt::format("namespace '{}' not found", namespace_name)));
  return shared::Ok();
}

shared::Status Provider::CheckConnection(const Context& ctx) {
  // cluster-info has to reach the API server, so its success shows more than a readable
  // kubeconfig.
  auto run = query(ctx, {"cluster-info"});
  if (!run.ok()) return Fail(QueryFailure(ctx, "kubectl is not connected to a cluster", run.status.error()));
  return shared::Ok();
}

shared::Result<std::string> Provider::GetCurrentContext(const Context& ctx) {
  auto run = query(ctx, {"config", "current-context"});
  if (!run.ok()) return Fail(QueryFailure(ctx, "failed to get current context", run.status.error()));
  // kubectl ends the name with a newline, which would otherwise become part of the context name.
  return std::string(shared::text::TrimSpace(run.result.Stdout));
}

shared::Status Provider::SetContext(const Context& ctx, const std::string& context_name) {
  // Context names are not DNS labels ("k3d-x", "gke_project_zone_name"), so
  // only an option-like name is refused here.
  if (context_name.empty() || context_name.front() == '-') {
    return Fail(
        Error::Typed(ErrInvalidName{}, fmt::format("invalid context name {}", shared::text::go_quote(context_name))));
  }
  // Calls the executor directly instead of query(): the context is the operand here, so no
  // --context is put in front. use-context only edits the kubeconfig and does not contact the
  // cluster.
  auto run = executor_->Execute(ctx, "kubectl", {"config", "use-context", context_name});
  if (!run.ok()) {
    return Fail(QueryFailure(ctx, fmt::format("failed to switch context to {}", context_name), run.status.error()));
  }
  return shared::Ok();
}

shared::Result<std::vector<ServiceInfo>> Provider::GetServices(const Context& ctx, const std::string& namespace_name) {
  if (auto valid = ValidateResourceName(namespace_name, "namespace"); !valid) return Fail(valid.error());
  auto run = query(ctx, {"get", "services", "-n", namespace_name, "-o", "json"});
  if (!run.ok()) {
    return Fail(
        QueryFailure(ctx, fmt::format("failed to get services in namespace {}", namespace_name), run.status.error()));
  }
  auto list = ParseServiceListJSON(run.result.Stdout);
  // kubectl succeeded but its answer did not parse, possibly because of one odd service. The
  // fallback reads the services one at a time, so that the others can still be listed.
  if (!list) return getServicesSimple(ctx, namespace_name);
  std::vector<ServiceInfo> services;
  services.reserve(list->Items.size());
  for (const ServiceJSON& item : list->Items) services.push_back(ConvertJSONToServiceInfo(item, namespace_name));
  return services;
}

shared::Result<ServiceInfo> Provider::GetService(const Context& ctx, const std::string& namespace_name,
                                                 const std::string& name) {
  if (auto valid = ValidateResourceName(namespace_name, "namespace"); !valid) return Fail(valid.error());
  if (auto valid = ValidateResourceName(name, "service name"); !valid) return Fail(valid.error());
  auto run = query(ctx, {"get", "service", name, "-n", namespace_name, "-o", "json"});
  // Built here and not with NotFound because this error keeps kubectl's message and the cause.
  if (!run.ok()) {
    if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
    return Fail(Error::Typed(
        ErrNotFound{},
        fmt::format("service '{}' not found in namespace '{}': {}", name, namespace_name, run.status.error().message()),
        run.status.error()));
  }
  auto service = ParseServiceJSON(run.result.Stdout);
  // The fallback gives a reduced record: the type and at most the first port.
  if (!service) return getServiceSimple(ctx, namespace_name, name);
  return ConvertJSONToServiceInfo(*service, namespace_name);
}

shared::Status Provider::ValidateService(const Context& ctx, const std::string& namespace_name,
                                         const std::string& name) {
  if (auto valid = ValidateResourceName(namespace_name, "namespace"); !valid) return valid;
  if (auto valid = ValidateResourceName(name, "service name"); !valid) return valid;
  // Without -o the output is of no interest; only the exit status is used.
  auto run = query(ctx, {"get", "service", name, "-n", namespace_name});
  if (!run.ok()) {
    return Fail(NotFound(ctx, fmt::format("service '{}' not found in namespace '{}'", name, namespace_name)));
  }
  return shared::Ok();
}

shared::Result<std::vector<ServiceInfo>> Provider::getServicesSimple(const Context& ctx,
                                                                     const std::string& namespace_name) {
  auto run = query(ctx, {"get", "services", "-n", namespace_name, "-o", "jsonpath={.items[*].metadata.name}"});
  if (!run.ok()) return Fail(QueryFailure(ctx, "failed to get service names", run.status.error()));
  std::vector<ServiceInfo> services;
  for (const std::string& name : Fields(run.result.Stdout)) {
    // GetService asks for JSON again, now for a single service, and falls back to getServiceSimple
    // by itself. The cost is at least one kubectl run per name.
    auto service = GetService(ctx, namespace_name, name);
    if (service) {
      services.push_back(std::move(*service));
      continue;
    }
    // An interruption has to end the loop. Otherwise the remaining names would be tried under an
    // ended context and a partial list returned as a success.
    if (shared::IsInterrupted(service.error())) return Fail(service.error());
    // Any other failure drops just this service, so the result can be shorter than the list of
    // names and the call still succeeds.
    debug(fmt::format("Warning: Could not get details for service {}: {}\n", name, service.error().message()));
  }
  return services;
}

shared::Result<ServiceInfo> Provider::getServiceSimple(const Context& ctx, const std::string& namespace_name,
                                                       const std::string& name) {
  // The type is required: a failure here fails the whole lookup, while a failed port query below
  // only leaves Ports empty.
  auto type = query(ctx, {"get", "service", name, "-n", namespace_name, "-o", "jsonpath={.spec.type}"});
  if (!type.ok()) return Fail(QueryFailure(ctx, "failed to get service type", type.status.error()));

  ServiceInfo info{name, namespace_name, std::string(shared::text::TrimSpace(type.result.Stdout)), {}};
  auto port = query(ctx, {"get", "service", name, "-n", namespace_name, "-o", "jsonpath={.spec.ports[0].port}"});
  // Tested separately because a failed port query is tolerated; without this line an interrupted
  // one would return a service that seems to have no ports.
  if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
  const std::string_view text = shared::text::TrimSpace(port.result.Stdout);
  std::int32_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "8080" is taken, while "80a" stops the parser before the end
  // and gives no port. Empty text, as from a service without ports, is refused as well.
  if (port.ok() && !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() &&
      IsServicePort(value)) {
    // Only the number was queried. The port is named by it, as ConvertJSONToServiceInfo does for
    // unnamed ports, the target port stays empty and the protocol is filled in as TCP.
    info.Ports.push_back(ServicePort{std::to_string(value), value, "", "TCP"});
  }
  return info;
}

std::string Provider::FindResourceNamespace(const Context& ctx, const std::string& name) {
  if (name.empty()) return "default";
  for (const char* type : {"deployment", "statefulset", "pod"}) {
    // Stops before another kubectl run is started for the next kind; the result is then "default".
    if (shared::WasInterrupted(ctx)) break;
    std::string found = searchResourceByType(ctx, type, name);
    if (!found.empty()) return found;
  }
  return "default";
}

// Matches by prefix, since workloads often carry a suffix: "cart" finds the pod "cart-7d9f". The
// first match in kubectl's order wins. An empty result means no match or a failed query, and both
// let FindResourceNamespace go on to the next kind.
std::string Provider::searchResourceByType(const Context& ctx, const std::string& type, const std::string& name) {
  auto run = query(ctx, {"get", type, "--all-namespaces", "-o", std::string(kSearchTemplate)});
  if (!run.ok()) {
    debug(fmt::format("DEBUG: kubectl search failed for {}: {}\n", type, run.status.error().message()));
    return {};
  }
  debug(fmt::format("DEBUG: Searching {} for service '{}'\n", type, name));
  debug(fmt::format("DEBUG: kubectl output: {}\n", run.result.Stdout));

  const std::string_view output = shared::text::TrimSpace(run.result.Stdout);
  size_t start = 0;
  // With `<=` an empty output still takes one pass, whose blank line is skipped below. The last
  // line has no newline after the trim, so end becomes size() and start then size() + 1, which
  // ends the loop.
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const auto fields = Fields(output.substr(start, end - start));
    start = end + 1;
    // Both fields are needed below; a line with fewer is passed over.
    if (fields.size() < 2) continue;
    const std::string& namespace_name = fields[0];
    const std::string& resource = fields[1];
    debug(fmt::format("DEBUG: Checking resource '{}' in namespace '{}'\n", resource, namespace_name));
    // The namespace goes into later argument lists: a malformed one is skipped.
    if (resource.starts_with(name) && IsResourceName(namespace_name)) {
      debug(fmt::format("DEBUG: Found match! Resource '{}' in namespace '{}'\n", resource, namespace_name));
      return namespace_name;
    }
  }
  debug(fmt::format("DEBUG: No matching {} found for service '{}'\n", type, name));
  return {};
}

}  // namespace nimbrel::dev::kubectl

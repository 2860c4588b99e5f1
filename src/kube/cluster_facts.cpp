#include "kube/cluster_facts.h"

#include <limits>

#include <fmt/format.h>

#include "kube/kubectl_query.h"
#include "kube/memory_quantity.h"
#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

using shared::json::StrictReader;

// A cluster with more nodes than this is not one we read whole.
constexpr std::size_t kMaxNodes = 100000;

shared::Error Unreadable(std::string_view what, const shared::Error& why) {
  return shared::Error(fmt::format("failed to read {}: {}", what, why.message()));
}

}  // namespace

shared::exec::ExecuteOptions ServerVersionQuery(const std::string& kube_context) {
  return KubectlQuery(kube_context, {"version", "-o", "json"});
}

shared::exec::ExecuteOptions NodesQuery(const std::string& kube_context) {
  return KubectlQuery(kube_context, {"get", "nodes", "-o", "json"});
}

shared::Result<std::string> ParseServerVersion(std::string_view output) {
  const auto doc = shared::json::Parse(output);
  if (doc.is_discarded() || !doc.is_object()) {
    return shared::Fail(Unreadable("the Kubernetes version", shared::Error("not a JSON object")));
  }
  StrictReader reader;
  std::string version;
  if (const auto* server = StrictReader::Field(doc, "serverVersion")) {
    if (!server->is_object()) {
      reader.Fail("serverVersion", "an object", *server);
    } else {
      reader.Text(*server, "gitVersion", "serverVersion", version);
    }
  }
  if (reader.error) return shared::Fail(Unreadable("the Kubernetes version", *reader.error));
  if (version.empty()) {
    return shared::Fail(Unreadable("the Kubernetes version", shared::Error("no serverVersion.gitVersion")));
  }
  return shared::text::ForCell(version);
}

shared::Result<NodeMemory> ParseNodeMemory(std::string_view output) {
  const auto doc = shared::json::Parse(output);
  if (doc.is_discarded() || !doc.is_object()) {
    return shared::Fail(Unreadable("the node list", shared::Error("not a JSON object")));
  }
  StrictReader reader;
  NodeMemory nodes;
  const auto* items = StrictReader::Field(doc, "items");
  if (items == nullptr) return nodes;
  if (!items->is_array()) return shared::Fail(Unreadable("the node list", shared::Error("items: not an array")));
  if (items->size() > kMaxNodes) return shared::Fail(Unreadable("the node list", shared::Error("too many nodes")));
  for (std::size_t i = 0; i < items->size(); ++i) {
    const auto& node = (*items)[i];
    const std::string where = fmt::format("items[{}]", i);
    if (!node.is_object()) {
      reader.Fail(where, "an object", node);
      break;
    }
    ++nodes.node_count;
    std::string memory;
    const auto* status = StrictReader::Field(node, "status");
    const auto* allocatable =
        status != nullptr && status->is_object() ? StrictReader::Field(*status, "allocatable") : nullptr;
    if (allocatable != nullptr && allocatable->is_object()) {
      reader.Text(*allocatable, "memory", where + ".status.allocatable", memory);
    }
    if (reader.error) break;
    if (memory.empty()) continue;  // a node that reports nothing adds nothing
    auto bytes = ParseMemoryQuantity(memory);
    if (!bytes) return shared::Fail(Unreadable("the node list", shared::Wrap(where, bytes.error())));
    if (*bytes > std::numeric_limits<std::uint64_t>::max() - nodes.allocatable_bytes) {
      return shared::Fail(Unreadable("the node list", shared::Error("allocatable memory too large")));
    }
    nodes.allocatable_bytes += *bytes;
  }
  if (reader.error) return shared::Fail(Unreadable("the node list", *reader.error));
  return nodes;
}

shared::Error NoServerAnswer(const std::string& kube_context, const shared::exec::Execution& run) {
  return shared::Error::Wrapping(
      fmt::format("the API server of kube context {} did not answer: {}",
                  shared::text::go_quote(shared::text::ForCell(kube_context)), KubectlFailure(run)),
      run.status.error());
}

shared::Error NoNodeListing(const std::string& kube_context, const shared::exec::Execution& run) {
  return shared::Error::Wrapping(
      fmt::format("failed to list the nodes of kube context {}: {}",
                  shared::text::go_quote(shared::text::ForCell(kube_context)), KubectlFailure(run)),
      run.status.error());
}

shared::Result<ClusterFacts> ReadClusterFacts(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                              const std::string& kube_context) {
  if (auto valid = ValidateKubeContextName(kube_context); !valid) return shared::Fail(valid.error());
  auto version_run = executor.Start(ctx, ServerVersionQuery(kube_context));
  auto nodes_run = executor.Start(ctx, NodesQuery(kube_context));
  const shared::exec::Execution version = version_run->Finish();
  const shared::exec::Execution nodes = nodes_run->Finish();
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));

  if (!version.ok()) return shared::Fail(NoServerAnswer(kube_context, version));
  if (!nodes.ok()) return shared::Fail(NoNodeListing(kube_context, nodes));
  auto server_version = ParseServerVersion(version.result.Stdout);
  if (!server_version) return shared::Fail(server_version.error());
  auto memory = ParseNodeMemory(nodes.result.Stdout);
  if (!memory) return shared::Fail(memory.error());
  return ClusterFacts{*server_version, memory->node_count, memory->allocatable_bytes};
}

}  // namespace nimbrel::kube

/*
 * Asks a cluster two questions through kubectl, its version and its node list, and distils the
 * JSON answers into one ClusterFacts. Both commands are started before either is waited for, then
 * their outcomes are checked in order, version first. The version is read with a plain strict
 * reader. The node list goes through a reader of its own, which turns each memory quantity into
 * bytes and adds them up. A failed command, an unreadable answer or a missing server version ends
 * in an error, so a returned ClusterFacts has a non-empty version.
 */
#include "kube/cluster_facts.h"

#include <charconv>
#include <memory>

#include <fmt/format.h>

#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::kube {
namespace {

// 16 MiB per answer; set on both queries through KubectlQuery, since a node listing grows with the
// cluster.
constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;

shared::exec::ExecuteOptions KubectlQuery(const std::string& kube_context, std::vector<std::string> args) {
  // The context goes in front of the subcommand, where kubectl accepts it as a global flag, so
  // callers pass just the question itself.
  std::vector<std::string> full = {"--context", kube_context};
  full.insert(full.end(), args.begin(), args.end());
  auto options = shared::exec::QueryOptions("kubectl", std::move(full));
  options.OutputLimit = kMaxAnswerBytes;
  return options;
}

// "<what>: <kubectl's words>", the run's own error kept as the cause so a
// time limit or an interruption still ends the run as such.
shared::Error QueryFailure(std::string_view what, const shared::exec::Execution& run) {
  std::string said(shared::text::TrimSpace(run.result.Stderr));
  // A run that wrote nothing to its error output is described by its status error instead, so the
  // text after the colon has a source in both cases.
  if (said.empty()) said = run.status.error().message();
  return shared::Error::Wrapping(fmt::format("{}: {}", what, shared::text::StripControl(said, {.keep_newlines = true})),
                                 run.status.error());
}

// A Kubernetes memory quantity ("8048764Ki", "16Gi", "2G", "1073741824") in
// bytes; nullopt for anything else (milli-bytes and exponents are not worth
// reading for memory).
std::optional<std::uint64_t> MemoryBytes(std::string_view quantity) {
  std::uint64_t number = 0;
  const char* end = quantity.data() + quantity.size();
  const auto [rest, ec] = std::from_chars(quantity.data(), end, number);
  // from_chars into an unsigned type takes no sign and no leading space, so "-1Gi", "+1Gi" and "
  // 1Gi" all end here, as does a number beyond 64 bits.
  if (ec != std::errc() || rest == quantity.data()) return std::nullopt;
  // What follows the digits must match a unit in full. "16Gi" splits into 16 and "Gi" and gives
  // 17179869184; "1.5Gi" leaves ".5Gi", which matches no unit and yields nullopt.
  const std::string_view suffix(rest, static_cast<std::size_t>(end - rest));
  static constexpr std::pair<std::string_view, std::uint64_t> kUnits[] = {{"", 1},
                                                                          {"Ki", 1ULL << 10},
                                                                          {"Mi", 1ULL << 20},
                                                                          {"Gi", 1ULL << 30},
                                                                          {"Ti", 1ULL << 40},
                                                                          {"Pi", 1ULL << 50},
                                                                          {"k", 1000ULL},
                                                                          {"M", 1000000ULL},
                                                                          {"G", 1000000000ULL},
                                                                          {"T", 1000000000000ULL}};
  for (const auto& [unit, factor] : kUnits) {
    if (suffix != unit) continue;
    // Dividing first keeps the product from wrapping. For "Pi" the limit is 16383, so "16384Pi",
    // exactly 2^64 bytes, is refused.
    if (number > UINT64_MAX / factor) return std::nullopt;
    return number * factor;
  }
  return std::nullopt;
}

// Collects node count and memory in `facts`. The caller must look at `error` before using them,
// because a failure part way leaves a partial sum behind.
class NodesReader : public shared::json::StrictReader {
 public:
  ClusterFacts facts;
  void Read(const nlohmann::json& doc) {
    const nlohmann::json* items = doc.is_object() ? Field(doc, "items") : nullptr;
    // A document without items is not an error here: the count and the sum stay zero.
    if (items == nullptr) return;
    if (!items->is_array()) return Fail("items", "an array", *items);
    // Counts listed nodes, including those skipped below for reporting no allocatable memory, so
    // the sum may cover fewer nodes than the count.
    facts.node_count = static_cast<int>(items->size());
    for (std::size_t i = 0; i < items->size() && !error; ++i) {
      const std::string at = fmt::format("items[{}].status.allocatable", i);
      const auto& node = (*items)[i];
      const nlohmann::json* status = node.is_object() ? Field(node, "status") : nullptr;
      const nlohmann::json* allocatable =
          status != nullptr && status->is_object() ? Field(*status, "allocatable") : nullptr;
      if (allocatable == nullptr || !allocatable->is_object()) continue;
      std::string memory;
      Text(*allocatable, "memory", at, memory);
      if (memory.empty()) continue;
      const auto bytes = MemoryBytes(memory);
      if (!bytes) {
        // An error already recorded is kept, so the first fault is the one reported.
        if (!error) error = shared::Error(fmt::format("{}.memory: unreadable quantity {}", at, memory));
        return;
      }
      facts.allocatable_memory_bytes += *bytes;
    }
  }
};

}  // namespace

shared::Result<ClusterFacts> ReadClusterFacts(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                              const std::string& kube_context) {
  // Starting both before the first Finish makes the total wait about that of the slower command,
  // not the sum of the two.
  auto version_run = executor.Start(ctx, KubectlQuery(kube_context, {"version", "-o", "json"}));
  auto nodes_run = executor.Start(ctx, KubectlQuery(kube_context, {"get", "nodes", "-o", "json"}));
  const auto version = version_run->Finish();
  const auto nodes = nodes_run->Finish();
  // Both runs have ended by now. If both failed, the version failure is the one the user sees.
  if (!version.ok()) return shared::Fail(QueryFailure("kubectl version failed", version));
  if (!nodes.ok()) return shared::Fail(QueryFailure("kubectl get nodes failed", nodes));

  ClusterFacts facts;
  const nlohmann::json version_doc = shared::json::Parse(version.result.Stdout.view());
  shared::json::StrictReader version_reader;
  if (version_doc.is_object()) {
    if (const auto* server = shared::json::StrictReader::Field(version_doc, "serverVersion")) {
      if (server->is_object()) version_reader.Text(*server, "gitVersion", "serverVersion", facts.server_version);
    }
  }
  // Output that is not JSON, a field the reader rejects and an absent serverVersion all get the
  // same message, as none of them yields a version.
  if (version_doc.is_discarded() || version_reader.error || facts.server_version.empty()) {
    return shared::Fail("kubectl version printed no server version");
  }

  const nlohmann::json nodes_doc = shared::json::Parse(nodes.result.Stdout.view());
  if (nodes_doc.is_discarded()) return shared::Fail("kubectl get nodes printed no JSON");
  NodesReader nodes_reader;
  nodes_reader.Read(nodes_doc);
  if (nodes_reader.error) return shared::Fail(shared::Wrap("unreadable node listing", *nodes_reader.error));
  // Copied field by field: the reader's own ClusterFacts has an empty server_version, and
  // assigning it whole would wipe out the one read above.
  facts.node_count = nodes_reader.facts.node_count;
  facts.allocatable_memory_bytes = nodes_reader.facts.allocatable_memory_bytes;
  return facts;
}

}  // namespace nimbrel::kube

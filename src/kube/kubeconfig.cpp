/*
 * Runs kubectl's config view and turns its JSON into a list of contexts, each joined with the
 * server address of the cluster it names. ReadKubeconfig runs the command and hands the output to
 * ParseKubeconfigView, which lets a strict reader walk the document and stop at the first wrong
 * shape. Clusters are read before contexts because the join looks servers up in the list gathered
 * first.
 */
#include "kube/kubeconfig.h"

#include <fmt/format.h>

#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::kube {
namespace {

class ViewReader : public shared::json::StrictReader {
 public:
  // name → server of every cluster entry.
  std::vector<std::pair<std::string, std::string>> servers;
  // Complete only when `error` is unset after Read.
  Kubeconfig config;

  void Read(const nlohmann::json& doc) {
    if (!doc.is_object()) return Fail("kubeconfig", "an object", doc);
    if (const auto* clusters = arrayField(doc, "clusters")) {
      for (std::size_t i = 0; i < clusters->size() && !error; ++i) {
        const auto& entry = (*clusters)[i];
        const std::string at = fmt::format("clusters[{}]", i);
        if (!entry.is_object()) return Fail(at, "an object", entry);
        std::string name;
        std::string server;
        Text(entry, "name", at, name);
        if (const auto* cluster = Field(entry, "cluster")) {
          if (!cluster->is_object()) return Fail(at + ".cluster", "an object", *cluster);
          Text(*cluster, "server", at + ".cluster", server);
        }
        // Moved into the list even when the server is empty; a context naming such a cluster then
        // gets an empty Server.
        servers.emplace_back(std::move(name), std::move(server));
      }
    }
    if (const auto* contexts = arrayField(doc, "contexts")) {
      for (std::size_t i = 0; i < contexts->size() && !error; ++i) {
        const auto& entry = (*contexts)[i];
        const std::string at = fmt::format("contexts[{}]", i);
        if (!entry.is_object()) return Fail(at, "an object", entry);
        KubeconfigContext context;
        Text(entry, "name", at, context.Name);
        if (const auto* body = Field(entry, "context")) {
          if (!body->is_object()) return Fail(at + ".context", "an object", *body);
          Text(*body, "cluster", at + ".context", context.Cluster);
        }
        // Without a break the last entry of a repeated cluster name wins. A context whose cluster
        // is not listed keeps an empty Server and is still added.
        for (const auto& [name, server] : servers) {
          if (name == context.Cluster) context.Server = server;
        }
        config.Contexts.push_back(std::move(context));
      }
    }
  }

 private:
  const nlohmann::json* arrayField(const nlohmann::json& doc, const char* key) {
    const nlohmann::json* list = Field(doc, key);
    // A missing list and one of the wrong type both return nullptr, but the second also records an
    // error. That error keeps the contexts loop from running after a bad clusters list.
    if (list != nullptr && !list->is_array()) {
      Fail(key, "an array", *list);
      return nullptr;
    }
    return list;
  }
};

// kubectl's own words, one line, safe for the terminal; its exit status when
// it said nothing.
std::string KubectlReason(const shared::exec::Execution& run) {
  const std::string said(shared::text::TrimSpace(run.result.Stderr));
  if (said.empty()) return run.status.error().message();
  return shared::text::StripControl(said, {.keep_newlines = true, .tabs = shared::text::Tabs::kSpace});
}

}  // namespace

const KubeconfigContext* Kubeconfig::Find(std::string_view name) const {
  for (const auto& context : Contexts) {
    // The match is exact and the first one wins. The pointer refers into Contexts, so it lasts
    // only while this Kubeconfig lives and its list is unchanged.
    if (context.Name == name) return &context;
  }
  return nullptr;
}

shared::Result<Kubeconfig> ParseKubeconfigView(std::string_view json) {
  const nlohmann::json doc = shared::json::Parse(json);
  if (doc.is_discarded()) return shared::Fail("unreadable kubeconfig view: not JSON");
  ViewReader reader;
  reader.Read(doc);
  if (reader.error) return shared::Fail(shared::Wrap("unreadable kubeconfig view", *reader.error));
  // The config is a member of the reader, not a local of its own, so without the move it would be
  // copied on return.
  return std::move(reader.config);
}

shared::Result<Kubeconfig> ReadKubeconfig(const shared::Context& ctx, shared::exec::CommandExecutor& executor) {
  auto options = shared::exec::QueryOptions("kubectl", {"config", "view", "-o", "json"});
  options.OutputLimit = kMaxKubeconfigViewBytes;
  const auto run = executor.ExecuteWithOptions(ctx, options);
  if (!run.ok()) {
    // kubectl refusing the file says why in its own words; a run we ended
    // (time limit, Ctrl+C) keeps its kind in the cause.
    return shared::Fail(
        shared::Error::Wrapping(fmt::format("cannot read the kubeconfig: {}", KubectlReason(run)), run.status.error()));
  }
  return ParseKubeconfigView(run.result.Stdout.view());
}

}  // namespace nimbrel::kube

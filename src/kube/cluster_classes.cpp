/*
 * Lists a cluster's ingress or storage classes and describes them in a line of text.
 * ClassListQuery builds the kubectl command, ParseClassList reads its JSON output into names and
 * default flags, and DescribeClasses formats the result. Running the command is left to the
 * caller, who must pass the same ClassKind to the query and the parser, since it selects both the
 * resource and the annotations that mark a default.
 */
#include "kube/cluster_classes.h"

#include <array>

#include <fmt/format.h>

#include "kube/kubectl_query.h"
#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"
#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

using shared::json::StrictReader;

// More classes than any cluster defines; a bound on what is read.
constexpr std::size_t kMaxClasses = 1000;
// How many are named in a detail line.
constexpr std::size_t kMaxNamed = 8;

// Storage classes still carry the beta annotation on older clusters.
std::array<const char*, 2> DefaultAnnotations(ClassKind kind) {
  // Ingress classes have one annotation to look for, so the second slot is null and the parser has
  // to skip it.
  if (kind == ClassKind::kIngress) return {"ingressclass.kubernetes.io/is-default-class", nullptr};
  return {"storageclass.kubernetes.io/is-default-class", "storageclass.beta.kubernetes.io/is-default-class"};
}

std::string_view What(ClassKind kind) { return kind == ClassKind::kIngress ? "ingress classes" : "storage classes"; }

}  // namespace

shared::exec::ExecuteOptions ClassListQuery(const std::string& kube_context, ClassKind kind) {
  return KubectlQuery(kube_context,
                      {"get", kind == ClassKind::kIngress ? "ingressclasses" : "storageclasses", "-o", "json"});
}

shared::Result<std::vector<ClusterClass>> ParseClassList(std::string_view output, ClassKind kind) {
  const auto failed = [kind](const std::string& why) {
    return shared::Fail(fmt::format("failed to read the {}: {}", What(kind), why));
  };
  const auto doc = shared::json::Parse(output);
  if (doc.is_discarded() || !doc.is_object()) return failed("not a JSON object");
  std::vector<ClusterClass> classes;
  const auto* items = StrictReader::Field(doc, "items");
  // A document without items counts as an empty list, not as an error; items of another type is
  // refused below.
  if (items == nullptr) return classes;
  if (!items->is_array()) return failed("items: not an array");
  // A longer list is refused as a whole, not cut, so a caller never takes part of the classes for
  // all of them.
  if (items->size() > kMaxClasses) return failed("too many");
  StrictReader reader;
  for (std::size_t i = 0; i < items->size() && !reader.error; ++i) {
    const auto& item = (*items)[i];
    const std::string where = fmt::format("items[{}].metadata", i);
    const auto* metadata = item.is_object() ? StrictReader::Field(item, "metadata") : nullptr;
    if (metadata == nullptr || !metadata->is_object()) {
      // Shows the reader the value that was wrong: the metadata when it exists but is no object,
      // else the whole item.
      reader.Fail(where, "an object", metadata != nullptr ? *metadata : item);
      break;
    }
    ClusterClass found;
    reader.Text(*metadata, "name", where, found.name);
    if (const auto* annotations = StrictReader::Field(*metadata, "annotations");
        annotations != nullptr && annotations->is_object()) {
      // Either annotation is enough: "false" under one key and "true" under the other still marks
      // the class as default. Only the exact text "true" counts.
      for (const char* key : DefaultAnnotations(kind)) {
        if (key == nullptr) continue;
        std::string value;
        reader.Text(*annotations, key, where + ".annotations", value);
        if (value == "true") found.is_default = true;
      }
    }
    // The name comes from the cluster and ends up in a line of the report, so it is made fit for a
    // table cell before it is stored.
    found.name = shared::text::ForCell(found.name);
    classes.push_back(std::move(found));
  }
  // One malformed item fails the whole read, and the classes gathered before it are dropped.
  if (reader.error) return failed(reader.error->message());
  return classes;
}

std::string DescribeClasses(const std::vector<ClusterClass>& classes) {
  if (classes.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < classes.size() && i < kMaxNamed; ++i) {
    if (i > 0) text += ", ";
    text += classes[i].name;
    if (classes[i].is_default) text += " (default)";
  }
  // Counts what the loop above left out: with 10 classes, 8 are named and the text ends in "and 2
  // more"; with exactly 8 nothing is added.
  if (classes.size() > kMaxNamed) text += fmt::format(" and {} more", classes.size() - kMaxNamed);
  return text;
}

}  // namespace nimbrel::kube

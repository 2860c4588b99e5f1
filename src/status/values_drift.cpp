/*
 * Compares a release's values, given as JSON, with a YAML values file and lists the dotted paths
 * that differ. Each document is flattened into a map from path to canonical text, and two passes
 * over the maps find the missing, changed and extra paths. Both sides must write equal values as
 * equal text, so a change to CanonJson or FlattenJson needs its match in CanonYaml or FlattenYaml.
 */
#include "status/values_drift.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "config/secret_values.h"
#include "config/yaml_reader.h"
#include "shared/json/parse.h"

namespace nimbrel::status {
namespace {

using nlohmann::json;
// Dotted path → the value in one canonical text, so that YAML's and JSON's
// spellings of the same value compare equal ("1.0" and 1, 'on' and "on").
using Flat = std::map<std::string, std::string>;

// The root has an empty prefix, so a top-level key is "a" and not ".a"; "b" below it becomes
// "a.b".
std::string Join(const std::string& prefix, std::string_view key) {
  return prefix.empty() ? std::string(key) : fmt::format("{}.{}", prefix, key);
}

// Helm reads every YAML number into a float: 2, 2.0 and 2e0 are one value.
std::string NumberText(std::string_view text) {
  const json number = shared::json::Parse(text);
  // A plain scalar such as v1.2 is no JSON number and is kept as text. The "s:" and "n:" marks
  // keep the text "1" and the number 1 apart.
  if (!number.is_number()) return "s:" + std::string(text);
  if (number.is_number_float()) {
    const double value = number.get<double>();
    // 2.0 becomes "n:2", the same as the integer 2. The bound keeps the cast within the range of
    // long long and of whole numbers that a double holds exactly; 0.5 and 1e20 are written by
    // dump() instead.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15) {
      return fmt::format("n:{}", static_cast<long long>(value));
    }
  }
  return "n:" + number.dump();
}

std::string CanonJson(const json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "b:true" : "b:false";
  // Goes back through text so that JSON and YAML numbers share the rules of NumberText.
  if (value.is_number()) return NumberText(value.dump());
  if (value.is_string()) return "s:" + value.get<std::string>();
  std::string out = value.is_array() ? "[" : "{";
  if (value.is_array()) {
    // Lists keep their order, so a reordered list counts as changed. [1, "a"] gives "[n:1,s:a,]";
    // the last comma does no harm because the YAML side writes it too.
    for (const json& item : value) out += CanonJson(item) + ",";
  } else {
    for (const auto& [key, item] : value.items()) out += key + "=" + CanonJson(item) + ",";  // nlohmann sorts keys
  }
  return out + (value.is_array() ? "]" : "}");
}

std::string CanonYaml(const config::Value& value) {
  switch (value.kind()) {
    case config::Value::Kind::kNull:
      return "null";
    case config::Value::Kind::kScalar:
      // Tested before null and boolean, so that a scalar marked as text stays text even when it
      // reads "true".
      if (value.IsText()) return "s:" + value.scalar();
      if (config::IsCoreNull(value.scalar())) return "null";
      if (config::IsCoreBool(value.scalar())) return value.IsTrue() ? "b:true" : "b:false";
      return NumberText(value.scalar());
    case config::Value::Kind::kSequence: {
      std::string out = "[";
      for (const auto& item : value.items()) out += CanonYaml(item) + ",";
      return out + "]";
    }
    case config::Value::Kind::kMapping: {
      // Sorted to match the key order of the JSON side; otherwise two equal mappings inside a list
      // could differ by order alone.
      std::map<std::string, std::string> sorted;
      for (const auto& entry : value.entries()) sorted[entry.key.scalar()] = CanonYaml(entry.value);
      std::string out = "{";
      for (const auto& [key, item] : sorted) out += key + "=" + item + ",";
      return out + "}";
    }
  }
  return {};
}

// An empty mapping holds no value: `a: {}` and no `a` at all install alike.
void FlattenJson(const json& value, const std::string& path, Flat& out) {
  // Objects are walked, everything else is a leaf: {"a":{"b":1},"c":[1,2]} gives a.b as "n:1" and
  // c as "[n:1,n:2,]". The test on path keeps a null document from becoming an entry with no name.
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) FlattenJson(item, Join(path, key), out);
  } else if (!path.empty()) {
    out[path] = CanonJson(value);
  }
}

void FlattenYaml(const config::Value& value, const std::string& path, Flat& out) {
  if (value.IsMapping()) {
    for (const auto& entry : value.entries()) FlattenYaml(entry.value, Join(path, entry.key.scalar()), out);
  } else if (!path.empty()) {
    out[path] = CanonYaml(value);
  }
}

}  // namespace

std::string_view DriftKindName(DriftKind kind) {
  switch (kind) {
    case DriftKind::kChanged:
      return "changed";
    case DriftKind::kMissing:
      return "missing";
    case DriftKind::kExtra:
      return "extra";
  }
  // Reached only by a value outside the enum; the switch covers the three named kinds.
  return "changed";
}

shared::Result<std::vector<DriftEntry>> CompareValues(std::string_view release_json, std::string_view file_yaml) {
  const json release = shared::json::Parse(release_json);
  // A null document passes and leaves the installed map empty, so every path in the file is then
  // reported as missing.
  if (release.is_discarded() || !(release.is_object() || release.is_null())) {
    return shared::Fail("helm printed no values document");
  }
  auto file = config::ParseYaml(file_yaml, "helm-values.yaml");
  if (!file) return shared::Fail(file.error());
  if (!file->IsNull() && !file->IsMapping()) return shared::Fail("helm-values.yaml holds no mapping");

  Flat installed;
  Flat wanted;
  FlattenJson(release, "", installed);
  FlattenYaml(*file, "", wanted);
  std::vector<DriftEntry> drift;
  const auto add = [&](const std::string& path, DriftKind kind) {
    // The secret mark depends on the path alone; the value plays no part in it.
    drift.push_back({path, kind, config::IsSecretValuePath(path)});
  };
  for (const auto& [path, value] : wanted) {
    const auto it = installed.find(path);
    if (it == installed.end()) {
      add(path, DriftKind::kMissing);
    } else if (it->second != value) {
      add(path, DriftKind::kChanged);
    }
  }
  for (const auto& [path, value] : installed) {
    // Paths held by both sides were settled in the first pass, so a path is reported once at most.
    // When the file has a: 1 and the release a: {b: 1}, a is missing and a.b is extra.
    if (wanted.count(path) == 0) add(path, DriftKind::kExtra);
  }
  // The extras were appended after the others; sorting puts them in their place among the paths.
  std::sort(drift.begin(), drift.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return drift;
}

}  // namespace nimbrel::status

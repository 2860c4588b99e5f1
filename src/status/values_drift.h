#pragma once
// Drift between the values the installed app-of-apps release runs with
// (`helm get values -o json`) and the values file in the current directory:
// which dotted paths differ. Values are never part of the answer, so no
// secret can leak through it.

#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::status {

enum class DriftKind {
  kChanged,  // both hold it, with different values
  kMissing,  // the file holds it, the release does not
  kExtra,    // the release holds it, the file does not
};

// "changed", "missing", "extra".
std::string_view DriftKindName(DriftKind kind);

struct DriftEntry {
  std::string Path;  // "deployment.oss.repository.branch"; a list is one value
  DriftKind Kind;
  bool Secret = false;  // a secret the wizard writes: only that it differs is shown
  friend bool operator==(const DriftEntry&, const DriftEntry&) = default;
};

// The differences, sorted by path. `release_json` is helm's JSON (null when
// the release has no values of its own), `file_yaml` the values file.
// Fails when either cannot be read.
shared::Result<std::vector<DriftEntry>> CompareValues(std::string_view release_json, std::string_view file_yaml);

}  // namespace nimbrel::status

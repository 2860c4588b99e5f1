#pragma once
// The bundle's index: a header line, then one tab-separated line per entry,
// "<path>\t<status>\t<took>\t<command or file>", so that a person reads it
// and a script splits it.

#include <string>
#include <vector>

#include "bundle/entry.h"

namespace nimbrel::bundle {

inline constexpr const char* kIndexPath = "index.tsv";

std::string IndexText(const std::vector<Entry>& entries);

// The entry's status, with its cut named when it was cut.
std::string StatusText(const Entry& entry);

}  // namespace nimbrel::bundle

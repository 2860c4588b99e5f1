#pragma once
// One line of a support bundle's index: a file of the bundle (or a part
// that could not be made), where it came from, how that went and how long
// it took.

#include <string>

#include "shared/text/go_format.h"

namespace nimbrel::bundle {

// Each entry holds at most this much; the whole bundle, before compression,
// at most kBundleLimit. Past either the entry is cut, and its status says so.
inline constexpr size_t kEntryLimit = size_t{10} << 20;
inline constexpr size_t kBundleLimit = size_t{100} << 20;

struct Entry {
  std::string path{};    // inside the archive
  std::string source{};  // the command line that produced it, or the file it was read from
  std::string status = "ok";  // "ok", or what went wrong, in one line
  shared::Duration took{0};
  std::string content{};  // secrets already masked
  // Empty, or why only the first part (of a log: the last) is kept:
  // "cut at 10 MiB", "cut: the bundle's 100 MiB were full".
  std::string cut{};
  bool written = true;  // false: only a line of the index (a part left out, and why)
};

}  // namespace nimbrel::bundle

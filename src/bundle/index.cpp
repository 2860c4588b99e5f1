/*
 * Renders the bundle's entries as a tab-separated table, one line each, left-out parts included.
 */
#include "bundle/index.h"

#include <fmt/format.h>

#include "shared/text/sanitize.h"

namespace nimbrel::bundle {

std::string StatusText(const Entry& entry) {
  if (entry.cut.empty()) return entry.status;
  // A cut replaces a plain "ok" but follows a failure, as in "exit status 1, cut: the bundle's 100
  // MiB were full".
  return entry.status == "ok" ? entry.cut : fmt::format("{}, {}", entry.status, entry.cut);
}

std::string IndexText(const std::vector<Entry>& entries) {
  using shared::text::ForCell;
  std::string text = "entry\tstatus\ttook\tcommand\n";
  for (const Entry& entry : entries) {
    text += fmt::format("{}\t{}\t{}\t{}\n", ForCell(entry.path), ForCell(StatusText(entry)),
                        shared::text::go_duration(entry.took), ForCell(entry.source));
  }
  return text;
}

}  // namespace nimbrel::bundle

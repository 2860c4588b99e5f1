/*
 * Measures every column over all rows first, then pads and joins the cells into one string.
 */
#include "shared/ui/table.h"

#include <algorithm>

#include "shared/ui/style.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::shared::ui {

std::string RenderTable(const TableRows& rows, bool has_header) {
  if (rows.empty()) return {};
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; a shorter one ends early, without filler cells.
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }

  const std::string separator = Gray(" | ");
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += separator;
      // The column's maximum includes this cell, so the subtraction cannot wrap: "id" under "name"
      // gets 4 - 2 = 2 spaces.
      std::string cell = row[c] + std::string(widths[c] - DisplayWidth(row[c]), ' ');
      out += (has_header && r == 0) ? LightCyan(cell) : cell;
    }
    out += '\n';
  }
  out += '\n';
  return out;
}

// A single Write keeps other threads' output from splitting the table.
void PrintTable(const TableRows& rows, bool has_header) { Terminal::Get().Write(RenderTable(rows, has_header)); }

}  // namespace nimbrel::shared::ui

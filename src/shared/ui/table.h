#pragma once

#include <string>
#include <vector>

namespace nimbrel::shared::ui {

using TableRows = std::vector<std::vector<std::string>>;

// Cells separated by " | " (gray), every cell padded to its column's widest
// cell (display width), each row ending in "\n", then a blank line. With
// `has_header`, the first row is the header (bright cyan). No rows: "".
std::string RenderTable(const TableRows& rows, bool has_header);
void PrintTable(const TableRows& rows, bool has_header);

}  // namespace nimbrel::shared::ui

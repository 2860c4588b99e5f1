#pragma once

#include <string>
#include <vector>

namespace nimbrel::shared::ui {

using TableRows = std::vector<std::vector<std::string>>;

// Cells separated by " | " (gray), columns as wide as their widest cell, a
// blank line after. With `has_header`, the first row is the header (bright cyan).
std::string RenderTable(const TableRows& rows, bool has_header);
void PrintTable(const TableRows& rows, bool has_header);

}  // namespace nimbrel::shared::ui

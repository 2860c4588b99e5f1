#pragma once
// A manual page (man(7) roff) for a whole command tree, written from the
// same tree and the same texts help shows: the root's description and
// global flags, then every listed command with its aliases, usage, examples
// and flags. Generated at build time, so it can never drift from the tool.

#include <string>

#include "cli/command.h"

namespace nimbrel::cli {

struct ManPageInfo {
  std::string Section = "1";
  std::string Date;     // the footer's date, e.g. "2024-05-01"
  std::string Source;   // the footer's left part, e.g. "nimbrel 0.1.0"
  std::string Manual;   // the header's middle part, e.g. "User Commands"
};

std::string ManPage(Command& root, const ManPageInfo& info);

}  // namespace nimbrel::cli

#pragma once
// -o/--output of the commands that can print a machine-readable document:
// "table" (the default, the terminal form) or "json" (one JSON document on
// standard output and nothing else).

#include <string>
#include <string_view>

#include "cli/flag_set.h"

namespace nimbrel::cmd {

inline constexpr const char* kOutputTable = "table";
inline constexpr const char* kOutputJSON = "json";

// Binds -o/--output to `output`, refusing any other value (completion
// offers the two).
void AddOutputFlag(cli::FlagSet& flags, std::string& output);

// Whether `output` asks for the JSON document. When it does, standard
// output is kept for the document alone: everything else the run says
// (prompts, progress, warnings, the error report) goes to standard error.
bool TakeStdoutForDocument(std::string_view output);

}  // namespace nimbrel::cmd

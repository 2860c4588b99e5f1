#pragma once
// Finding programs on PATH, as the executor and the prerequisite checks do.

#include <optional>
#include <string>

namespace nimbrel::shared::exec {

// The full path of `name` as the system would find it on PATH (a name with a
// slash is checked as it stands); nothing when absent or not executable.
std::optional<std::string> LookPath(const std::string& name);

}  // namespace nimbrel::shared::exec

#pragma once
// The bundle's entries that programs print: each run through the executor
// under the command's context with its time limit, several side by side,
// its output bounded and its secrets masked. A program that is missing,
// fails or does not answer still gives its entry: what it printed, and a
// status that says what happened.

#include <functional>
#include <string>
#include <vector>

#include "bundle/entry.h"
#include "shared/context/context.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::bundle {

struct ProgramEntry {
  std::string path;  // inside the archive
  shared::exec::ExecuteOptions options;
};

// A read-only query for an entry, with the time limit of a question to the
// cluster: nimbrel's own documents run probes of their own inside it.
ProgramEntry Query(std::string path, std::string program, std::vector<std::string> args);

// Told of each entry once it is complete, in the order given.
using Progress = std::function<void(const Entry&)>;

// At most this many programs run at once: a cluster with many failing pods
// must not get a hundred kubectl processes at a time.
inline constexpr size_t kSideBySide = 8;

// The entries of `programs`, in their order. Fails only when `ctx` ends
// (shared::EndOf): an interrupted bundle is no bundle.
shared::Result<std::vector<Entry>> RunProgramEntries(const shared::Context& ctx,
                                                     shared::exec::CommandExecutor& executor,
                                                     const std::vector<ProgramEntry>& programs,
                                                     const Progress& progress);

}  // namespace nimbrel::bundle

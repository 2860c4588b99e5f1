/*
 * Keeps one lazily created flag container for the process, with a mutex around its creation and
 * its reset. Group flags are parsed into Global and reach the command records only through
 * SyncGlobalFlags.
 */
#include "cmd/cluster/flags.h"

#include <mutex>

#include <fmt/format.h>

namespace nimbrel::cmd {

namespace {

std::mutex g_mutex;
std::unique_ptr<FlagContainer> g_flags;

}  // namespace

void InitGlobalFlags() {
  std::lock_guard lock(g_mutex);
  if (!g_flags) g_flags = std::make_unique<FlagContainer>();
}

FlagContainer& GetGlobalFlags() {
  InitGlobalFlags();
  return *g_flags;
}

void SyncGlobalFlags() {
  FlagContainer& flags = GetGlobalFlags();
  // Each assignment replaces the whole Common record, so a later change to Global needs another
  // sync; the separate Force of Delete and Cleanup stays untouched.
  flags.Create.Common = flags.Global;
  flags.List.Common = flags.Global;
  flags.Status.Common = flags.Global;
  flags.Delete.Common = flags.Global;
  flags.Cleanup.Common = flags.Global;
}

void ResetGlobalFlags() {
  std::lock_guard lock(g_mutex);
  g_flags.reset();
}

shared::Status ValidateCreateFlags(const CreateFlags& flags) {
  if (flags.NodeCount < 1) return shared::Fail(fmt::format("node count must be at least 1: {}", flags.NodeCount));
  return shared::Ok();
}

}  // namespace nimbrel::cmd

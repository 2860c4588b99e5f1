#pragma once
// What a killed run leaves: its scratch files stay where a SIGKILL found
// them (a values file holds secrets). The next run removes them, and only
// them: every scratch name carries the pid of the run that made it, and a
// file is a leftover only when that run is gone. Fixed-name files in the
// user's directory are guarded by a lock file instead, whose flock dies
// with its holder: when nobody holds it, nobody is using them.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::files {

// "<prefix><our pid>-": how every scratch name this run makes begins.
std::string RunScratchPrefix(std::string_view prefix);

// Whether the run that made a scratch file with `pid` in its name, last
// changed at `made` (seconds since the epoch), may still use it: that pid is ours, or it is alive, is
// this program run by this user, and started no later than the file was
// made (a later start means the number was handed out again).
bool RunMayStillUse(pid_t pid, std::time_t made);

struct LeftoverPlaces {
  // Scratch files and directories named "<prefix><pid>-..." (RunScratchPrefix).
  std::filesystem::path scratch_dir;
  std::vector<std::string> scratch_prefixes;
  // Files of fixed names that exist only while `lock_file` is held.
  std::filesystem::path lock_file;
  std::vector<std::filesystem::path> locked_files;
};

// Removes, among the places named, what belongs to this user and to runs
// that are gone; a file that may still be in use, someone else's or not
// named as ours is never touched. Failures are ignored: the next run tries
// again. Called once, early in a run.
void RemoveLeftovers(const LeftoverPlaces& places);

}  // namespace nimbrel::shared::files

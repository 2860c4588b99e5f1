#pragma once
// A token in a clone address must not reach git's command line, where every
// local user can read it (ps, /proc/<pid>/cmdline). It is taken out of the
// address and handed to git as an HTTP authorization header through the
// environment, which only the owner of the process can read.

#include <map>
#include <string>

namespace nimbrel::chart {

struct CloneSource {
  std::string Address;  // without user information
  // Variables that give git the credentials; empty when there were none.
  std::map<std::string, std::string> Env;
};

// "https://user:token@host/path" -> "https://host/path" plus a Basic
// authorization header for user:token (percent-escapes decoded first).
// Addresses without user information come back unchanged.
CloneSource SplitCloneCredentials(const std::string& address);

}  // namespace nimbrel::chart

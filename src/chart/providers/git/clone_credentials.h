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

// The user name a repository read token goes with.
inline constexpr std::string_view kTokenUser = "x-access-token";

// What git is given to clone `address`: with a `token`, the address without
// any user information plus a Basic authorization header for
// "x-access-token:<token>". Without one, credentials typed into the address
// ("https://user:token@host/path", percent-escapes decoded) move into the
// header the same way; addresses without them come back unchanged. The
// credentials and the header are registered as secrets, so no trace, error
// or log shows them, whatever git prints.
CloneSource CloneSourceFor(const std::string& address, const std::string& token);

}  // namespace nimbrel::chart

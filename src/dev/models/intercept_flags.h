#pragma once
// The request record of one intercept, filled from the command line or by the
// interactive setup.

#include <string>
#include <vector>

namespace nimbrel::dev {

struct InterceptFlags {
  int Port = 8080;                  // local port
  std::string Namespace;            // empty means "default"
  std::string Mount;                // accepted, but volume mounts are never requested
  std::string EnvFile;              // where Telepresence writes the service's environment
  bool Global = false;              // intercept all traffic
  std::vector<std::string> Header;  // "key=value": only traffic carrying these headers
  bool Replace = false;             // replace an existing intercept
  std::string RemotePortName;       // the service port's name or number; empty = the local port
};

}  // namespace nimbrel::dev

#pragma once
// Which service to develop: the Skaffold configurations found above the
// working directory, offered in a searchable list by service name.

#include <string>

#include "shared/error/error.h"

namespace nimbrel::dev::ui {

struct ServiceSelection {
  std::string ServiceName;
  std::string FilePath;   // the configuration file, relative to the working directory
  std::string Directory;  // where Skaffold runs: FilePath's directory ("." for a bare file name)
};

// The one error value for "nothing to choose from"; compare with shared::is.
const shared::Error& ErrNoSkaffoldFiles();

struct SkaffoldUIOptions {
  bool Verbose = false;            // walk problems as DEBUG messages
  std::string SearchRoot = "../";  // the parent of the working directory
};

class SkaffoldUI {
 public:
  explicit SkaffoldUI(SkaffoldUIOptions options) : options_(std::move(options)) {}

  // Finds the configurations, lets the user pick one. A cancelled list is
  // shared::Interrupted(); nothing found is ErrNoSkaffoldFiles().
  shared::Result<ServiceSelection> DiscoverAndSelectService();

 private:
  SkaffoldUIOptions options_;
};

inline SkaffoldUI NewSkaffoldUI(SkaffoldUIOptions options = {}) { return SkaffoldUI(std::move(options)); }

}  // namespace nimbrel::dev::ui

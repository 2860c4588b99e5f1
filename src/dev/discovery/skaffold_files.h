#pragma once
// Finding Skaffold configurations in a source checkout, naming the service
// each belongs to from its path, and grouping them for the selection list.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::dev::discovery {

struct SkaffoldFile {
  std::string ServiceName;
  std::string FilePath;  // relative to the working directory, "/" separated
};

struct SkaffoldCategory {
  std::string Name;
  std::string Icon;
  std::vector<SkaffoldFile> Files;
};

struct WalkOptions {
  // Receives "Error accessing path %s: %v\n" lines for unreadable entries;
  // empty: problems are skipped silently.
  std::function<void(const std::string&)> on_problem;
  // The working directory the found paths are made relative to; empty: the
  // process's own.
  std::string working_directory;
};

// Every regular file, symlink or other non-directory named exactly
// "skaffold.yaml" or "skaffold.yml" below `root`, depth first; symbolic links
// are never followed, unreadable directories are skipped. Sorted by service
// name, then path.
std::vector<SkaffoldFile> FindSkaffoldYamlFiles(const std::string& root, const WalkOptions& options = {});

// The service a configuration path ("/" separated) belongs to: the name of
// the directory holding the file, or a fixed name for the integrated tools
// known to share directory names; empty for a bare file name.
std::string ExtractServiceName(std::string_view path);

// Files grouped by category, categories in fixed order, files sorted by
// service name; empty categories left out.
std::vector<SkaffoldCategory> CategorizeSkaffoldFiles(const std::vector<SkaffoldFile>& files);

}  // namespace nimbrel::dev::discovery

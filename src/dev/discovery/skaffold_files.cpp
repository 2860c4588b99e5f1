/*
 * Walks a directory tree for Skaffold configurations and turns each hit into a service name plus a
 * path the user can read, then sorts the result and groups it for display. The walk hands each
 * path it finds to a Relativizer, which makes it relative to the working directory and asks
 * ExtractServiceName for the service. Categorizing is a separate step that looks only at the
 * finished relative paths. Two constant tables drive the naming and the grouping; both are matched
 * as substrings of the path, and the first matching row wins.
 */
#include "dev/discovery/skaffold_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "shared/text/errno_text.h"
#include "shared/text/strings.h"

namespace nimbrel::dev::discovery {
namespace {

using shared::text::Contains;

// Matched anywhere in the path, but only after "integrated-tools" was found in it. So
// "integrated-tools/authentik/postgresql/skaffold.yaml" becomes "authentik-postgres" instead of
// the ambiguous "postgresql".
struct SpecialName {
  std::string_view path_part;
  std::string_view service;
};

// Integrated tools whose directory names do not say which service they are.
constexpr std::array<SpecialName, 6> kSpecialNames{{
    {"authentik/postgresql", "authentik-postgres"},
    {"fleetmdm/skaffold.yaml", "fleetmdm-server"},
    {"meshcentral/server", "meshcentral-server"},
    {"tactical-rmm/tactical-base", "tactical-base"},
    {"tactical-rmm/tactical-frontend", "tactical-frontend"},
    {"tactical-rmm/tactical-nginx", "tactical-nginx"},
}};

struct CategoryRule {
  std::string_view path_part;  // empty: matches everything
  std::string_view name;
  std::string_view icon;
};

// Tested in order; the first match decides, so the order is the display order too.
constexpr std::array<CategoryRule, 4> kCategories{{
    {"nimbrel/services", "Nimbrel Services", "\U0001F3D7\uFE0F "},
    {"integrated-tools", "Integrated Tools", "\U0001F527 "},
    {"client", "Client Applications", "\U0001F4BB "},
    {"", "Other Services", "\U0001F4E6 "},
}};

// Returns an index into kCategories. The last row is the fallback and is never tested, so it must
// stay last. A path holding both "integrated-tools" and "client" gets index 1, because the earlier
// row is tested first.
size_t CategoryOf(std::string_view path) {
  for (size_t i = 0; i + 1 < kCategories.size(); ++i) {
    if (Contains(path, kCategories[i].path_part)) return i;
  }
  return kCategories.size() - 1;
}

// Text with n slashes gives n + 1 parts, so the result is never empty: "a/b" gives two parts, ""
// gives one empty part. The parts are views into `path` and must not outlive it.
std::vector<std::string_view> SplitSlash(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

bool IsConfigName(const char* name) {
  return std::string_view(name) == "skaffold.yaml" || std::string_view(name) == "skaffold.yml";
}

bool ByServiceThenPath(const SkaffoldFile& a, const SkaffoldFile& b) {
  return std::tie(a.ServiceName, a.FilePath) < std::tie(b.ServiceName, b.FilePath);
}

// Where the walk found a file, as the user reads it: relative to the working
// directory, "/" separated. "." and ".." as the holding directory would make
// useless service names; they are replaced by the directories' own names.
class Relativizer {
 public:
  // If the current directory cannot be read, cwd_ stays empty. Make then keeps the paths as they
  // were walked and skips the replacement of dot directories.
  explicit Relativizer(const std::string& working_directory) {
    std::error_code ec;
    cwd_ = working_directory.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(working_directory);
    if (ec) cwd_.clear();
    if (!cwd_.empty()) cwd_ = std::filesystem::absolute(cwd_, ec).lexically_normal();
  }

  // With /w/repo as the working directory, "./svc/api/skaffold.yaml" becomes
  // "svc/api/skaffold.yaml" and "/w/other/skaffold.yaml" becomes "../other/skaffold.yaml". The
  // work is on the text of the path alone, so symbolic links in it are not resolved.
  SkaffoldFile Make(const std::string& walked) const {
    std::string relative = walked;
    if (!cwd_.empty()) {
      std::error_code ec;
      const auto absolute = std::filesystem::absolute(std::filesystem::path(walked), ec).lexically_normal();
      if (!ec) {
        auto rel = absolute.lexically_relative(cwd_);
        // An empty result means that no relative form exists; the walked path is kept then.
        if (!rel.empty()) relative = rel.generic_string();
      }
    }
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::string service = ExtractServiceName(relative);
    if (!cwd_.empty()) service = nameOfDotDirectory(relative, std::move(service));
    return SkaffoldFile{std::move(service), std::move(relative)};
  }

 private:
  // A file straight in the working directory or in one of its parents.
  std::string nameOfDotDirectory(const std::string& relative, std::string service) const {
    const auto parts = SplitSlash(relative);
    // A single part is a bare file name, for which ExtractServiceName has no directory to offer;
    // the working directory itself holds the file.
    if (parts.size() == 1) return directoryName(cwd_);
    if (service != "." && service != "..") return service;
    std::filesystem::path dir = cwd_;
    // Each ".." climbs one level from the working directory. From /w/team/repo, "../skaffold.yaml"
    // leads to /w/team and gives the name "team".
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (parts[i] == "..") dir = dir.parent_path();
    }
    return directoryName(dir);
  }

  static std::string directoryName(const std::filesystem::path& dir) {
    std::string name = dir.filename().string();
    return name.empty() ? dir.string() : name;  // "/" has no file name part
  }

  std::filesystem::path cwd_;
};

}  // namespace

// Needs at least two parts to find a holding directory: "nimbrel/services/api/skaffold.yaml" gives
// "api", while "skaffold.yaml" gives an empty name, which Relativizer fills in.
std::string ExtractServiceName(std::string_view path) {
  const auto parts = SplitSlash(path);
  const auto holding_directory = [&]() -> std::string {
    return parts.size() >= 2 ? std::string(parts[parts.size() - 2]) : std::string();
  };
  // Tested before the table, so a path that also contains "integrated-tools" still takes its
  // directory's name here.
  if (parts.size() > 3 && Contains(path, "nimbrel/services")) return holding_directory();
  if (Contains(path, "integrated-tools")) {
    for (const SpecialName& special : kSpecialNames) {
      if (Contains(path, special.path_part)) return std::string(special.service);
    }
  }
  return holding_directory();
}

std::vector<SkaffoldFile> FindSkaffoldYamlFiles(const std::string& root, const WalkOptions& options) {
  const Relativizer relativizer(options.working_directory);
  std::vector<SkaffoldFile> found;
  // The error number comes in by value, so formatting the message cannot change it before it is
  // turned into text.
  const auto problem = [&](const std::string& path, int errnum) {
    if (options.on_problem) {
      options.on_problem(fmt::format("Error accessing path {}: {}\n", path, shared::text::ErrnoText(errnum)));
    }
  };

  // Trailing slashes go because lstat on "link/" would look at the link's target instead of the
  // link; a root of "/" is kept.
  std::string base = root.empty() ? std::string(".") : root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  struct stat root_stat {};
  if (::lstat(base.c_str(), &root_stat) != 0) {
    problem(base, errno);
    return found;
  }
  // The root may itself be a configuration file. A root that is a symbolic link also lands here
  // and is not walked, even if it points to a directory.
  if (!S_ISDIR(root_stat.st_mode)) {
    const auto slash = base.rfind('/');
    if (IsConfigName(base.c_str() + (slash == std::string::npos ? 0 : slash + 1))) {
      found.push_back(relativizer.Make(base));
    }
    return found;
  }

  // A plain iterative walk: directories to visit on a stack, each read once
  // with readdir, the entry type from d_type (lstat only where the file
  // system gives none). Links are never followed, so loops are impossible.
  std::vector<std::string> pending{base};
  std::string path;
  while (!pending.empty()) {
    // Taken off the stack before the directory is read, since reading pushes the subdirectories
    // onto the same vector. Only one directory is open at a time, however deep the tree is.
    std::string dir = std::move(pending.back());
    pending.pop_back();
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) {
      problem(dir, errno);
      continue;
    }
    const std::string prefix = dir == "/" ? dir : dir + "/";
    while (true) {
      // readdir returns null both at the end and on failure; only errno tells them apart, so it
      // must be cleared before each call.
      errno = 0;
      const dirent* entry = ::readdir(handle);
      if (entry == nullptr) {
        if (errno != 0) problem(dir, errno);
        break;
      }
      const char* name = entry->d_name;
      // Skips just "." and ".."; other hidden directories are walked. Without this the walk would
      // return to the same directories again and again.
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        path.assign(prefix).append(name);
        struct stat entry_stat {};
        if (::lstat(path.c_str(), &entry_stat) != 0) {
          problem(path, errno);
          continue;
        }
        is_dir = S_ISDIR(entry_stat.st_mode);
      }
      if (is_dir) {
        pending.push_back(prefix + name);
      } else if (IsConfigName(name)) {
        found.push_back(relativizer.Make(prefix + name));
      }
    }
    ::closedir(handle);
  }
  // readdir gives no fixed order, so sorting is what makes the list the same from run to run.
  std::sort(found.begin(), found.end(), ByServiceThenPath);
  return found;
}

std::vector<SkaffoldCategory> CategorizeSkaffoldFiles(const std::vector<SkaffoldFile>& files) {
  std::array<std::vector<SkaffoldFile>, kCategories.size()> grouped;
  for (const SkaffoldFile& file : files) grouped[CategoryOf(file.FilePath)].push_back(file);
  std::vector<SkaffoldCategory> categories;
  for (size_t i = 0; i < kCategories.size(); ++i) {
    if (grouped[i].empty()) continue;
    // Sorted again because callers may pass files in any order.
    std::sort(grouped[i].begin(), grouped[i].end(), ByServiceThenPath);
    categories.push_back(
        SkaffoldCategory{std::string(kCategories[i].name), std::string(kCategories[i].icon), std::move(grouped[i])});
  }
  return categories;
}

}  // namespace nimbrel::dev::discovery

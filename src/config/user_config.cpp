/*
 * Finds the user's configuration file and reads its allowed contexts into a UserConfig. Loading
 * goes from an existence check through a size-limited read and YAML parsing to checks of the
 * shape, and each stage returns early with an error or an empty configuration. Keys other than the
 * one it looks up are ignored.
 */
#include "config/user_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "config/yaml_reader.h"
#include "shared/files/read_file.h"
#include "shared/system/paths.h"

namespace nimbrel::config {
namespace {

// Nobody keeps a configuration this large by hand.
constexpr std::size_t kMaxUserConfigBytes = std::size_t{1} << 20;

shared::Error Malformed(const std::string& path, std::string_view what) {
  return shared::Error(fmt::format("malformed configuration file {}: {}", path, what));
}

}  // namespace

std::string UserConfigPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable fails this test too, as its first character is the terminator, and falls
  // through to the home directory.
  if (xdg != nullptr && xdg[0] == '/') return (std::filesystem::path(xdg) / "nimbrel" / "config.yaml").string();
  return (std::filesystem::path(shared::system::HomeDir()) / ".config" / "nimbrel" / "config.yaml").string();
}

shared::Result<UserConfig> LoadUserConfig(const std::string& path) {
  // Because lstat does not follow links, a link whose target is gone still counts as present and
  // goes on to the read instead of passing for a missing file.
  struct stat info {};
  // Only a file that is not there is no configuration; anything else that
  // stops the reading is said.
  if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return UserConfig{};
  auto text = shared::files::ReadFile(path, kMaxUserConfigBytes);
  if (!text) return shared::Fail(shared::Wrap(fmt::format("cannot read configuration file {}", path), text.error()));
  auto doc = ParseYaml(*text);
  if (!doc) return shared::Fail(Malformed(path, doc.error().message()));
  UserConfig config;
  if (doc->IsNull()) return config;
  if (!doc->IsMapping()) return shared::Fail(Malformed(path, "expected a mapping at the top"));
  const Value* allowed = doc->Find("allowed_contexts");
  // A key written with no value means the same as no key: an empty list.
  if (allowed == nullptr || allowed->IsNull()) return config;
  if (!allowed->IsSequence()) return shared::Fail(Malformed(path, "allowed_contexts must be a list of context names"));
  for (const Value& item : allowed->items()) {
    // One bad item fails the whole load, so a caller never gets a partial list. Any non-empty
    // scalar passes, so an unquoted 123 becomes the name "123".
    if (!item.IsScalar() || item.scalar().empty()) {
      return shared::Fail(Malformed(path, "allowed_contexts must be a list of context names"));
    }
    config.AllowedContexts.push_back(item.scalar());
  }
  return config;
}

}  // namespace nimbrel::config

/*
 * Names a bundle after the local time and puts its bytes on disk under a scratch name, which a
 * rename turns into the final one as the last step.
 */
#include "bundle/bundle_file.h"

#include <filesystem>

#include "shared/files/atomic_write.h"
#include "shared/files/private_file.h"

namespace nimbrel::bundle {

std::string DefaultBundleName(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("nimbrel-support-") + stamp + ".tar.gz";
}

shared::Status WriteBundleFile(const shared::Context& ctx, const std::string& path, std::string_view archive) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent; "." keeps the scratch file in the same directory as the
  // target.
  if (dir.empty()) dir = ".";
  auto scratch = shared::files::CreatePrivateFile(dir, ".nimbrel-support-", ".part", archive);
  if (!scratch) return shared::Fail(scratch.error());
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
  if (auto placed = shared::files::RenameWithoutReplacing(scratch->path().string(), path); !placed) return placed;
  scratch->Release();
  return shared::Ok();
}

}  // namespace nimbrel::bundle

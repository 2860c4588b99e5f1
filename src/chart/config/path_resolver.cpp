/*
 * Works out where certificates and values files live. The home and working directories come from
 * two replaceable functions, and the certificate directory prefers the first and falls back to the
 * second. That lookup touches the disk, since it creates the directory under the home, while the
 * other getters only return fixed relative paths.
 */
#include "chart/config/path_resolver.h"

#include <filesystem>
#include <system_error>

#include "shared/system/paths.h"

namespace nimbrel::chart {
namespace fs = std::filesystem;
namespace {

constexpr const char* kManifestsDirectory = "cli/internal/chart/manifests";

std::optional<std::string> ProcessHomeDir() {
  std::string home = shared::system::HomeDir();
  if (home.empty()) return std::nullopt;
  return home;
}

std::optional<std::string> ProcessWorkingDir() {
  // The error_code overload keeps a deleted or unreadable working directory from throwing; it
  // becomes "unknown" instead.
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return cwd.string();
}

}  // namespace

PathResolver::PathResolver() : PathResolver(Options{}) {}

PathResolver::PathResolver(Options options) : options_(std::move(options)) {
  // Calling an empty std::function throws, so both are filled here and the getters can call them
  // unchecked.
  if (!options_.HomeDir) options_.HomeDir = ProcessHomeDir;
  if (!options_.WorkingDir) options_.WorkingDir = ProcessWorkingDir;
}

std::string PathResolver::GetCertificateDirectory() const {
  if (const auto home = options_.HomeDir()) {
    const std::string dir = (fs::path(*home) / ".config" / "nimbrel" / "certs").string();
    // Whoever needs the directory reports its own failure later.
    (void)shared::system::MkdirAll(dir, 0755);
    return dir;
  }
  if (const auto cwd = options_.WorkingDir()) {
    return (fs::path(*cwd) / "internal" / "chart" / "prerequisites" / "certs").string();
  }
  return "";
}

CertificateFiles PathResolver::GetCertificateFiles() const { return CertificateFilesIn(GetCertificateDirectory()); }

std::string PathResolver::GetHelmValuesFile() const { return "./helm-values.yaml"; }

std::string PathResolver::GetManifestsDirectory() const { return kManifestsDirectory; }

std::string PathResolver::GetArgocdValuesFile() const {
  return (fs::path(kManifestsDirectory) / "argocd-values.yaml").string();
}

CertificateFiles CertificateFilesIn(const std::string& cert_dir) {
  const fs::path dir(cert_dir);
  return {(dir / "localhost.pem").string(), (dir / "localhost-key.pem").string()};
}

}  // namespace nimbrel::chart

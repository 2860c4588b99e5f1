#pragma once
// Fixed places the chart installation uses: the local certificate directory
// and files, and the values files.

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace nimbrel::chart {

struct CertificateFiles {
  std::string CertFile;
  std::string KeyFile;
};

class PathResolver {
 public:
  // Where the home and working directories come from; the process's own
  // when unset (tests point them elsewhere or make them unknown).
  struct Options {
    std::function<std::optional<std::string>()> HomeDir;
    std::function<std::optional<std::string>()> WorkingDir;
  };

  PathResolver();
  explicit PathResolver(Options options);

  // <home>/.config/nimbrel/certs, created (0755) when missing, a creation
  // failure ignored; without a home directory <cwd>/internal/chart/
  // prerequisites/certs (not created); with neither, "".
  [[nodiscard]] std::string GetCertificateDirectory() const;
  // "localhost.pem" and "localhost-key.pem" in the certificate directory.
  [[nodiscard]] CertificateFiles GetCertificateFiles() const;
  [[nodiscard]] std::string GetHelmValuesFile() const;
  [[nodiscard]] std::string GetManifestsDirectory() const;
  [[nodiscard]] std::string GetArgocdValuesFile() const;

 private:
  Options options_;
};

// The two certificate files of `cert_dir` (bare names when it is empty).
CertificateFiles CertificateFilesIn(const std::string& cert_dir);

}  // namespace nimbrel::chart

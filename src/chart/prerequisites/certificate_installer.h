#pragma once
// The locally trusted TLS certificate of the localhost ingress, made with
// mkcert: the local CA installed once (NSS trust stores only, so no
// administrator rights are normally needed), then "localhost.pem" and
// "localhost-key.pem" for localhost, 127.0.0.1 and ::1.

#include <string>

#include "chart/prerequisites/chart_tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::chart::prerequisites {

inline constexpr const char* kCertFile = "localhost.pem";
inline constexpr const char* kKeyFile = "localhost-key.pem";
inline constexpr const char* kCaKeyFile = "rootCA-key.pem";

// home/.config/nimbrel/certs
std::string CertificateDirectory(const std::string& home);

class CertificateInstaller {
 public:
  explicit CertificateInstaller(const ChartToolEnvironment& env) : env_(env) {}

  [[nodiscard]] bool IsInstalled() const { return env_.OnPath("mkcert"); }

  // mkcert (with Homebrew, where there is no mkcert yet), then the certificates.
  shared::Status Install(const shared::Context& ctx) const;
  // The certificates again; "mkcert is not installed" without mkcert.
  shared::Status ForceRegenerate(const shared::Context& ctx) const;
  shared::Status GenerateCertificates(const shared::Context& ctx) const;

 private:
  shared::Status installLocalCa(const shared::Context& ctx) const;

  const ChartToolEnvironment& env_;
};

}  // namespace nimbrel::chart::prerequisites

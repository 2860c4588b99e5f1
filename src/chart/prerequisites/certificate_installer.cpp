/*
 * Makes the localhost certificate by running mkcert. Install adds the tool if needed,
 * ForceRegenerate insists it is already there, and both end in GenerateCertificates. That step
 * creates the directory, sets up the local CA when its key is missing, and only then issues the
 * certificate pair. After a failed command the context is checked first, so a run the user stopped
 * is returned as an interruption rather than a tool failure.
 */
#include "chart/prerequisites/certificate_installer.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "prerequisites/tool_groups.h"
#include "prerequisites/tool_installer.h"
#include "shared/error/outcome.h"
#include "shared/system/paths.h"
#include "shared/text/strings.h"

namespace nimbrel::chart::prerequisites {
namespace {

namespace tools = nimbrel::prerequisites;
using shared::Fail;
using shared::Status;

constexpr unsigned kCertificateDirMode = 0755;
// The redirect puts mkcert's error stream into the captured text that installLocalCa searches for
// signs of a password prompt; the attached form needs no capture.
constexpr const char* kInstallCaCapturing = "TRUST_STORES=nss mkcert -install 2>&1";
constexpr const char* kInstallCaAttached = "TRUST_STORES=nss mkcert -install";

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A run the user cut short is their interruption, not a failure to report.
std::optional<shared::Error> Interruption(const shared::Context& ctx) { return shared::InterruptionOf(ctx); }

}  // namespace

std::string CertificateDirectory(const std::string& home) { return home + "/.config/nimbrel/certs"; }

Status CertificateInstaller::Install(const shared::Context& ctx) const {
  if (!IsInstalled()) {
    const auto mkcert = tools::MkcertRequirement(env_.tools.platform);
    if (auto installed = tools::InstallTool(env_.tools, mkcert, /*non_interactive=*/false); !installed) {
      return Fail(shared::Wrap("failed to install mkcert", installed.error()));
    }
  }
  return GenerateCertificates(ctx);
}

Status CertificateInstaller::ForceRegenerate(const shared::Context& ctx) const {
  if (!IsInstalled()) return Fail("mkcert is not installed");
  return GenerateCertificates(ctx);
}

Status CertificateInstaller::installLocalCa(const shared::Context& ctx) const {
  auto& executor = *env_.tools.executor;
  auto quiet = executor.Execute(ctx, "bash", {"-c", kInstallCaCapturing});
  if (quiet.ok()) return shared::Ok();
  if (auto interrupted = Interruption(ctx)) return Fail(*interrupted);
  const std::string output = quiet.result.Output();
  const bool wants_password = shared::text::Contains(output, "password") || shared::text::Contains(output, "sudo");
  // Only a person at a terminal can answer a password prompt.
  if (!wants_password || !env_.tools.interactive) {
    return Fail(shared::Wrap("failed to install mkcert CA", quiet.status.error()));
  }
  // The second try runs attached to the terminal, so the user can see the prompt and type the
  // password that the captured run had no way to receive.
  shared::exec::ExecuteOptions attached;
  attached.Command = "bash";
  attached.Args = {"-c", kInstallCaAttached};
  attached.Attached = true;
  auto answered = executor.ExecuteWithOptions(ctx, attached);
  if (answered.ok()) return shared::Ok();
  if (auto interrupted = Interruption(ctx)) return Fail(*interrupted);
  return Fail(shared::Wrap("failed to install mkcert CA", answered.status.error()));
}

Status CertificateInstaller::GenerateCertificates(const shared::Context& ctx) const {
  const std::string home = env_.home_dir();
  // Without this check an empty home would give "/.config/nimbrel/certs", a directory at the file
  // system root.
  if (home.empty()) return Fail(shared::Wrap("failed to get home directory", shared::Error("$HOME is not defined")));
  const std::string dir = CertificateDirectory(home);
  if (auto made = shared::system::MkdirAll(dir, kCertificateDirMode); !made) {
    return Fail(shared::Wrap("failed to create certificate directory", made.error()));
  }

  auto& executor = *env_.tools.executor;
  auto caroot = executor.Query(ctx, "mkcert", {"-CAROOT"});
  if (!caroot.ok()) {
    if (auto interrupted = Interruption(ctx)) return Fail(*interrupted);
    return Fail(shared::Wrap("failed to get mkcert CAROOT", caroot.status.error()));
  }
  // mkcert ends the path with a newline, which would make the file check below miss an existing
  // key.
  const std::string ca_dir(shared::text::TrimSpace(caroot.result.Stdout));
  // A CA key on disk is taken to mean the CA is set up, so later runs skip the install and its
  // possible password prompt.
  if (ca_dir.empty() || !FileExists(ca_dir + "/" + kCaKeyFile)) {
    // Returned as is, because installLocalCa has already worded the failure or marked it as an
    // interruption.
    if (auto installed = installLocalCa(ctx); !installed) return installed;
  }

  // The directory is the working directory, never part of a command text.
  shared::exec::ExecuteOptions generate;
  generate.Command = "mkcert";
  generate.Args = {"-cert-file", kCertFile, "-key-file", kKeyFile, "localhost", "127.0.0.1", "::1"};
  // The two file names are relative, so this directory decides where mkcert writes them.
  generate.Dir = dir;
  auto made = executor.ExecuteWithOptions(ctx, generate);
  if (!made.ok()) {
    if (auto interrupted = Interruption(ctx)) return Fail(*interrupted);
    return Fail(shared::Wrap("failed to generate certificates", made.status.error()));
  }
  return shared::Ok();
}

}  // namespace nimbrel::chart::prerequisites

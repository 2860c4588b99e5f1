/*
 * Warns about low memory, then hands a group of tool requirements to the shared dialogue, with the
 * certificate step passed in as a callback. A second entry point only refreshes the certificates
 * and turns a failure other than an interruption into a warning and a success. Whether the cluster
 * runs on this machine decides if memory is weighed and certificates are required.
 */
#include "chart/prerequisites/installer.h"

#include <fmt/format.h>

#include "chart/prerequisites/certificate_installer.h"
#include "chart/prerequisites/memory_checker.h"
#include "prerequisites/install_dialogue.h"
#include "prerequisites/tool_groups.h"
#include "shared/error/outcome.h"
#include "shared/ui/spinner.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart::prerequisites {
namespace {

namespace tools = nimbrel::prerequisites;
using shared::Status;
namespace ui = shared::ui;

}  // namespace

Status Installer::CheckAndInstallNonInteractive(const shared::Context& ctx, bool non_interactive) {
  const MemoryChecker memory_checker(env_);
  const MemoryInfo memory = memory_checker.GetMemoryInfo();
  if (cluster_on_this_machine_ && !memory.Sufficient) {
    ui::Warning(fmt::format("⚠️  Memory Warning: {} MB available, {} MB recommended\n", memory.CurrentMB,
                            memory.RecommendedMB));
    ui::Info("Charts may not deploy successfully with insufficient memory. Consider adding more RAM.");
    ui::Println();
  }

  // Holds `this` and a reference to `ctx`, so neither this callback nor the group that carries it
  // may outlive the call.
  auto install_certificates = [this, &ctx](bool unattended) -> Status {
    if (unattended) {
      ui::Info("Skipping certificate generation in non-interactive mode (not needed for CI/CD)");
      return shared::Ok();
    }
    return CertificateInstaller(env_).Install(ctx);
  };
  tools::ToolGroup group =
      tools::ChartTools(env_.tools.platform, memory_checker.GetInstallHelp(), install_certificates);
  if (!cluster_on_this_machine_) {
    // The match is on the display name: renaming the requirement in the tool group would silently
    // bring certificates back for a cluster elsewhere.
    std::erase_if(group.Requirements, [](const tools::Requirement& r) { return r.Name == "Certificates"; });
  }
  return tools::CheckAndInstall(env_.tools, group, non_interactive);
}

Status Installer::RegenerateCertificatesOnly(const shared::Context& ctx) {
  ui::Spinner spinner("Refreshing certificates...");
  auto refreshed = CertificateInstaller(env_).ForceRegenerate(ctx);
  if (refreshed) {
    spinner.Info("Certificates refreshed");
    return shared::Ok();
  }
  // Tested before the warnings because those end in Ok, which would let the installation carry on
  // after the user stopped it.
  if (shared::IsInterrupted(refreshed.error())) {
    spinner.Stop();
    return refreshed;
  }
  // The user turning down the trust step is a choice, not a fault.
  if (shared::IsDeclined(refreshed.error())) {
    spinner.Warning("Certificate trust skipped (deployment would be unsecure)");
  } else {
    spinner.Warning(fmt::format("Could not refresh certificates: {}", refreshed.error().message()));
  }
  // The installation goes on without fresh certificates.
  return shared::Ok();
}

Installer NewInstaller(ChartToolEnvironment env, bool cluster_on_this_machine) {
  return Installer(std::move(env), cluster_on_this_machine);
}

}  // namespace nimbrel::chart::prerequisites

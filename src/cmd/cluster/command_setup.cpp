#include "cmd/cluster/command_setup.h"

#include <array>
#include <string_view>

#include "cluster/prerequisites/installer.h"
#include "shared/report/error_handler.h"
#include "shared/ui/logo.h"

namespace nimbrel::cmd {

void FlagManager::AddCommonFlags(cli::Command& cmd) {
  auto& flags = cmd.PersistentFlags();
  flags.Bool(common_ != nullptr ? &common_->Verbose : nullptr, "verbose", "v", false, "Enable verbose output");
  flags.Bool(common_ != nullptr ? &common_->Force : nullptr, "force", "f", false, "Skip confirmation prompts");
  flags.Bool(common_ != nullptr ? &common_->DryRun : nullptr, "dry-run", "", false,
             "Show what would be done without executing");
}

bool ShowsErrorLine(const shared::Error& err) {
  static constexpr std::array<std::string_view, 4> kPhrases = {"not found", "cluster create operation failed",
                                                               "cluster name", "node count must"};
  const std::string& text = err.message();
  for (auto phrase : kPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

cli::Hook WrapCommandWithCommonSetup(Action action) {
  return [action = std::move(action)](cli::Command& /*cmd*/, const std::vector<std::string>& args) -> shared::Status {
    auto status = action(args);
    if (status) return status;
    shared::report::NewErrorHandler(GetGlobalFlags().Global.Verbose).HandleError(status.error());
    if (ShowsErrorLine(status.error())) return status;
    // Reported already; a failure is still a failure for scripts.
    shared::report::ExitProcess(1);
  };
}

shared::Status ClusterPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& /*args*/) {
  if (cmd.use != "cluster") shared::ui::ShowLogoWithContext(shared::Context::Background());
  return cluster::CheckPrerequisites();
}

}  // namespace nimbrel::cmd

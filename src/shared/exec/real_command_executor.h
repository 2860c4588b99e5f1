#pragma once

#include <memory>

#include "shared/exec/command_executor.h"

namespace nimbrel::shared::exec {

class RealCommandExecutor final : public CommandExecutor {
 public:
  RealCommandExecutor(bool dry_run, bool verbose) : dry_run_(dry_run), verbose_(verbose) {}
  Execution ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) override;

 private:
  bool dry_run_;
  bool verbose_;
};

std::shared_ptr<CommandExecutor> NewRealCommandExecutor(bool dry_run, bool verbose);

}  // namespace nimbrel::shared::exec

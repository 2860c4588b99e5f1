#pragma once
// `nimbrel chart` (alias c) and its `install` subcommand.

#include <memory>
#include <string>

#include "chart/models/installation_request.h"
#include "cli/command.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

// The install command's flags, bound at build time.
struct InstallFlags {
  bool Force = false;
  bool DryRun = false;
  std::string GitHubRepo;
  std::string GitHubBranch;
  std::string CertDir;
  std::string DeploymentMode;
  bool NonInteractive = false;
  bool Verbose = false;  // the root's persistent --verbose, read at run time
};

// "invalid deployment mode: ..." and "--deployment-mode is required when
// using --non-interactive"; these go back to the root as "Error: ...".
shared::Status ValidateInstallFlags(const InstallFlags& flags);

chart::InstallationRequest RequestFromFlags(const InstallFlags& flags, const std::vector<std::string>& args);

std::unique_ptr<cli::Command> GetChartCmd();

}  // namespace nimbrel::cmd

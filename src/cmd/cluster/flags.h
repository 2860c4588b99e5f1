#pragma once
// The flag records of the cluster commands and the one container per
// process that the command builders bind them into.

#include <memory>
#include <string>

#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::cmd {

struct CommonFlags {
  bool Verbose = false;
  bool DryRun = false;
  bool Force = false;
};

struct CreateFlags {
  CommonFlags Common;
  std::string ClusterType;
  int NodeCount = 0;
  std::string K8sVersion;
  bool SkipWizard = false;
};

struct ListFlags {
  CommonFlags Common;
  bool Quiet = false;
};

struct StatusFlags {
  CommonFlags Common;
  bool Detailed = false;
  bool NoApps = false;
};

// Delete and cleanup have their own --force, distinct from the common one.
struct DeleteFlags {
  CommonFlags Common;
  bool Force = false;
};

struct CleanupFlags {
  CommonFlags Common;
  bool Force = false;
};

struct FlagContainer {
  CommonFlags Global;
  CreateFlags Create;
  ListFlags List;
  StatusFlags Status;
  DeleteFlags Delete;
  CleanupFlags Cleanup;
  // When set, the commands run their programs through this executor instead
  // of a new real one (tests).
  std::shared_ptr<shared::exec::CommandExecutor> Executor;
};

// Creates the container on first use; later calls do nothing.
void InitGlobalFlags();
FlagContainer& GetGlobalFlags();
// Copies the group flags (verbose, dry-run, force) into every command record.
void SyncGlobalFlags();
// Forgets the container (tests building several command trees in one process).
void ResetGlobalFlags();

// "node count must be at least 1: %d"
shared::Status ValidateCreateFlags(const CreateFlags& flags);
inline shared::Status ValidateStatusFlags(const StatusFlags& /*flags*/) { return shared::Ok(); }
inline shared::Status ValidateCleanupFlags(const CleanupFlags& /*flags*/) { return shared::Ok(); }

}  // namespace nimbrel::cmd

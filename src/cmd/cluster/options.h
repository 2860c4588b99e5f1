#pragma once
// The flag records of the cluster commands. The group owns the common
// record; each subcommand owns its own and copies the common flags into it
// before its checks run.

#include <string>

#include "shared/error/error.h"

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
  std::string Output;
};

struct StatusFlags {
  CommonFlags Common;
  bool Detailed = false;
  bool NoApps = false;
  std::string Output;
};

// Delete and cleanup have their own --force, distinct from the common one.
struct DeleteFlags {
  CommonFlags Common;
  bool Force = false;
  std::string KubeContext;  // only ever refused
};

struct CleanupFlags {
  CommonFlags Common;
  bool Force = false;
  std::string KubeContext;  // only ever refused
};

// "node count must be at least 1: %d"; a --version that is not an image tag.
shared::Status ValidateCreateFlags(const CreateFlags& flags);

}  // namespace nimbrel::cmd

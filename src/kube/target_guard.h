#pragma once
// The guard in front of every change to a cluster nimbrel did not create.
// A local target passes. A remote one passes when the user allowed it (for
// one run with --allow-context, or for good in the configuration file);
// otherwise an interactive run asks the user to type the context's name
// after showing what it points at, and a non-interactive run is refused.

#include <string>
#include <vector>

#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct GuardOptions {
  std::vector<std::string> AllowedByFlag;    // --allow-context
  std::vector<std::string> AllowedByConfig;  // allowed_contexts in the configuration file
  std::string ConfigPath;                    // named in the refusal
  bool Interactive = false;
};

// Before anything changes. A refusal is a plain failure naming both ways to
// allow the context; a wrong typed name is declined, Ctrl+C interrupted. A
// remote context that cannot be reached fails naming its server.
shared::Status GuardTarget(const shared::Context& ctx, shared::exec::CommandExecutor& executor, const Target& target,
                           const GuardOptions& options);

// Whether `target` may be changed without asking.
bool IsAllowed(const Target& target, const GuardOptions& options);

}  // namespace nimbrel::kube

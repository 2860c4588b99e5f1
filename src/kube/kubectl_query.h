#pragma once
// A read-only kubectl question to the API server of one named kube
// context: never the kubeconfig's current one.

#include <string>
#include <vector>

#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

// A context name fit for an argument list: not empty (kubectl would take
// the current context), not overlong, no control characters.
shared::Status ValidateKubeContextName(const std::string& kube_context);

// `kubectl <args> --context <kube_context>`, read-only, with the time limit
// of a question to the API server.
shared::exec::ExecuteOptions KubectlQuery(const std::string& kube_context, std::vector<std::string> args);

// The failed run's error, with kubectl's last word on its error output
// ("The connection to the server 10.0.0.1:6443 was refused - ..."), where
// the reason is; control characters removed.
std::string KubectlFailure(const shared::exec::Execution& run);

}  // namespace nimbrel::kube

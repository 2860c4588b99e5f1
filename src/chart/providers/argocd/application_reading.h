#pragma once
// Reading every application with its reasons: the application listing and
// the warning events, side by side, each a read-only query with the quick
// time limit.

#include <memory>
#include <vector>

#include "chart/providers/argocd/application_state.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "shared/context/context.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::chart::argocd {

// The listing ends the reading when it fails; events that cannot be read
// leave the resources without events.
class ApplicationReading {
 public:
  ApplicationReading(shared::exec::CommandExecutor& executor, const shared::Context& ctx,
                     const KubectlQueries& queries);
  // Waits for both queries.
  shared::Result<std::vector<ApplicationState>> Finish();

 private:
  std::unique_ptr<shared::exec::StartedCommand> listing_;
  std::unique_ptr<shared::exec::StartedCommand> events_;
};

// The options of one of status's read-only kubectl or helm queries.
shared::exec::ExecuteOptions StatusQuery(std::string program, std::vector<std::string> args);

}  // namespace nimbrel::chart::argocd

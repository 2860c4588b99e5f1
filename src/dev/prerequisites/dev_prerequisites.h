#pragma once
// The checks run before a development workflow: its tools are on the search
// path (offering to install missing ones where Homebrew can), and at least
// one local cluster exists.
//
// Endings are typed outcomes, never process exits:
// - declined installation, or no way to ask (no Homebrew, or standard input
//   not a terminal): manual instructions, then
//   shared::Reported(1, shared::Declined(...));
// - no cluster: the error message, then shared::Reported(1, <ErrNoClusters>);
// - an interrupted question: shared::Interrupted().

#include <string>
#include <vector>

#include "cluster/cluster_service.h"
#include "cluster/prerequisites/tool_environment.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::prerequisites {

struct PrerequisiteOptions {
  // The machine: cluster::DefaultToolEnvironment(ctx) from the command layer.
  cluster::ToolEnvironment Env;
  // Lists the local clusters (the command layer's cluster service). Required.
  cluster::ClusterLister* Clusters = nullptr;
  // Whether the user can be asked: standard input is a terminal.
  bool Interactive = StdinIsTerminal();

  static bool StdinIsTerminal();
};

// telepresence and jq (jq reads Telepresence's namespace), then a cluster.
shared::Status CheckInterceptPrerequisites(const shared::Context& ctx, const PrerequisiteOptions& options);
// skaffold, then a cluster.
shared::Status CheckScaffoldPrerequisites(const shared::Context& ctx, const PrerequisiteOptions& options);

// The steps, for tests and for callers that need one alone.
shared::Status checkAndInstallTools(const shared::Context& ctx, const PrerequisiteOptions& options,
                                    const std::vector<std::string>& tools);
shared::Status checkClusterAvailability(const PrerequisiteOptions& options);

}  // namespace nimbrel::dev::prerequisites

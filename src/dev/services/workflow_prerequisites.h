#pragma once
// The checks run before a development workflow: its tools (the
// prerequisites module's dialogue), then at least one local cluster.
//
// Endings are typed outcomes, never process exits:
// - declined installation, or no way to ask: manual instructions, then
//   shared::Reported(1, shared::Declined(...));
// - no cluster: the error message, then shared::Reported(1, <ErrNoClusters>);
// - an interrupted question: the interruption.

#include "cluster/cluster_service.h"
#include "prerequisites/tool_environment.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev {

struct PrerequisiteOptions {
  // The machine: prerequisites::DefaultToolEnvironment(ctx) from the command layer.
  prerequisites::ToolEnvironment Env;
  // Lists the local clusters (the command layer's cluster service). Required.
  cluster::ClusterLister* Clusters = nullptr;
  // False when the run targets a chosen kube context: no k3d cluster is
  // needed, and none is listed.
  bool NeedsK3dCluster = true;
};

// telepresence and jq (jq reads Telepresence's namespace), then a cluster.
shared::Status CheckInterceptPrerequisites(const PrerequisiteOptions& options);
// skaffold, then a cluster.
shared::Status CheckScaffoldPrerequisites(const PrerequisiteOptions& options);

}  // namespace nimbrel::dev

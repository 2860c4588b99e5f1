#pragma once
// The entry to the chart installation the commands call: the chart
// prerequisites, then the installation workflow.

#include "chart/models/installation_request.h"
#include "chart/services/installation_workflow.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::chart {

// A cancelled `ctx` gives shared::Interrupted(); the prerequisite check's
// error comes back unchanged.
shared::Status InstallChartsWithConfigContext(const shared::Context& ctx, const InstallationRequest& req,
                                              WorkflowOptions options = {});

}  // namespace nimbrel::chart

#pragma once
// The chart installation the development loop reinstalls the platform with,
// seen through a function so the developer workflows can be tested without
// it; the command layer supplies the real one.

#include <functional>

#include "chart/models/installation_request.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::scaffold {

// What the loop asks of the chart installation: the chart command's own
// request record.
using ChartInstallRequest = chart::InstallationRequest;

// Runs the chart prerequisites and the installation under `ctx`; every
// program it starts must end when `ctx` ends.
using ChartInstaller = std::function<shared::Status(const shared::Context& ctx, const ChartInstallRequest& request)>;

}  // namespace nimbrel::dev::scaffold

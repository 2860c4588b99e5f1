#pragma once
// Short texts the cluster screens derive from a ClusterInfo.

#include <string>
#include <string_view>

#include "cluster/models/timestamp.h"

namespace nimbrel::cluster {

// True when a "running/total" status has at least one server and all run.
bool AllServersRunning(std::string_view status);

// "Ready (1/1)" when every server runs, otherwise "Partial (0/1)".
std::string StatusText(std::string_view status);

// "Unknown" for the zero time; otherwise "%.0f minutes ago" below an hour,
// "%.1f hours ago" below a day, else "%d days ago" (whole days, truncated).
// A time in the future gives negative minutes.
std::string AgeText(Timestamp created, Timestamp now);

}  // namespace nimbrel::cluster

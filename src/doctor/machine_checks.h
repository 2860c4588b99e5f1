#pragma once
// The machine around the tools: memory against what the chart's
// applications need, the host ports a new cluster would get, and whether
// the run log can be written. None of them changes anything.

#include <set>
#include <string>

#include "chart/prerequisites/memory_checker.h"
#include "cluster/providers/k3d/port_probe.h"
#include "doctor/doctor_report.h"

namespace nimbrel::doctor {

// Short memory is a warning, as it is for the chart installation.
void AddMemoryCheck(DoctorReport& report, const chart::prerequisites::MemoryInfo& memory);

// The ports cluster creation would choose, with the ports other k3d
// clusters claim left out. Finding none blocks bootstrap only when it would
// create its cluster: one that exists is used as it is, without a search.
void AddPortCheck(DoctorReport& report, const std::set<int>& claimed, cluster::PortProbe& probe,
                  bool bootstrap_creates_cluster);

// A log that cannot be written never fails a run: a warning. A temporary
// directory or log directory that does not exist is a warning with the
// command that makes it; neither is made here.
void AddRunLogCheck(DoctorReport& report, const std::string& log_dir);

}  // namespace nimbrel::doctor

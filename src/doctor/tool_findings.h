#pragma once
// The tools as doctor sees them: each command group's table from the
// prerequisites module, every program once, its state and version, which
// groups can run, and what to do about each tool that is not usable.

#include <string>
#include <string_view>
#include <vector>

#include "doctor/doctor_report.h"
#include "prerequisites/probe.h"
#include "prerequisites/requirement.h"
#include "prerequisites/tool_environment.h"

namespace nimbrel::doctor {

struct GroupTools {
  std::string Name;
  std::vector<prerequisites::Requirement> Rows;
  bool NeededByBootstrap = false;
};

// cluster (Docker, kubectl, k3d), chart (Git, Helm, mkcert; memory is a
// machine check) and dev (telepresence, jq, skaffold).
std::vector<GroupTools> DoctorGroups(prerequisites::Platform platform);

// Each program once, in the order the groups list them.
std::vector<prerequisites::Requirement> DistinctTools(const std::vector<GroupTools>& groups);

// One row for each tool that asks for its version (VersionArgs), so that it
// can be probed beside the tools; a row that is no program where the tool's
// own probe says the version.
std::vector<prerequisites::Requirement> VersionQueries(const std::vector<prerequisites::Requirement>& tools);

// The version in a program's first line ("Client Version: v1.31.5" gives
// "v1.31.5", "jq-1.6" gives "1.6"): the first word (words end at blanks,
// quotes, colons, commas and brackets) that starts with a digit, or "v" and
// a digit, and holds a dot, a name in front of a '-' left out; the whole
// line when there is none.
std::string VersionIn(std::string_view line);

// Tools, Groups, the Docker daemon check and a problem for every tool that
// is not usable. `probes` and `versions` are in the order of `tools`.
void AddToolFindings(DoctorReport& report, const prerequisites::ToolEnvironment& env,
                     const std::vector<GroupTools>& groups, const std::vector<prerequisites::Requirement>& tools,
                     const std::vector<prerequisites::ProbeResult>& probes,
                     const std::vector<prerequisites::ProbeResult>& versions);

}  // namespace nimbrel::doctor

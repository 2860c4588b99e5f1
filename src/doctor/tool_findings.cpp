/*
 * Turns probe results into the doctor's tool and group findings. DoctorGroups lists what each
 * command group needs, DistinctTools reduces that to one row per program, and VersionQueries
 * derives a parallel list of version probes. The caller runs the probes and passes both sets of
 * results to AddToolFindings, which matches them to the tools by index, so the three lists must
 * keep the same order. It fills the tools first, then works out from them which groups can run.
 */
#include "doctor/tool_findings.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "prerequisites/docker_daemon.h"
#include "prerequisites/readiness.h"
#include "prerequisites/tool_groups.h"
#include "prerequisites/tool_installer.h"

namespace nimbrel::doctor {
namespace {

using prerequisites::Requirement;
using prerequisites::ToolState;

// The cast matters because isdigit is undefined for negative values, which a plain char can hold
// for bytes outside ASCII.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Needs a digit up front, after an optional 'v', and a dot somewhere: "v1.31.5" and "1.6" pass,
// "v3" has no dot, and "version.BuildInfo" fails because 'e' follows the 'v'.
bool LooksLikeVersion(std::string_view word) {
  if (word.starts_with('v')) word.remove_prefix(1);
  return !word.empty() && IsDigit(word.front()) && word.find('.') != std::string_view::npos;
}

// The groups that list `program`, in group order.
std::vector<std::string> GroupsOf(const std::vector<GroupTools>& groups, const std::string& program) {
  std::vector<std::string> names;
  for (const GroupTools& group : groups) {
    const bool listed = std::any_of(group.Rows.begin(), group.Rows.end(),
                                    [&](const Requirement& row) { return row.Program == program; });
    if (listed) names.push_back(group.Name);
  }
  return names;
}

// Whether one of the groups named (a tool's own, from GroupsOf) is one
// bootstrap needs.
bool NeededByBootstrap(const std::vector<GroupTools>& groups, const std::vector<std::string>& names) {
  // Both conditions must hold for the same group: bootstrap needs it and the tool is listed in it.
  // A tool found only in "dev" therefore gives false.
  return std::any_of(groups.begin(), groups.end(), [&](const GroupTools& group) {
    return group.NeededByBootstrap && std::find(names.begin(), names.end(), group.Name) != names.end();
  });
}

// Homebrew's command where Homebrew can install the tool, else the row's
// own instruction.
std::string InstallFix(const prerequisites::ToolEnvironment& env, const Requirement& row) {
  if (prerequisites::CanInstall(env, row)) return prerequisites::BrewCommand(row.Brew);
  return row.InstallHelp;
}

// `trouble`: what the commands say of a probe that did not answer or could
// not be started (prerequisites::TroubleText); empty otherwise.
Problem ToolProblem(const prerequisites::ToolEnvironment& env, const Requirement& row, const ToolFinding& tool,
                    const std::string& trouble, bool blocks) {
  const std::string needed_by = fmt::format("{}", fmt::join(tool.Groups, ", "));
  // The states with a cause of their own are handled first. What is left after them is told apart
  // by OnPath: a program that is there but fails its probe, or one that is not installed. A usable
  // tool is not meant to get here; AddToolFindings filters those out.
  if (tool.State == ToolState::kNoAnswer) {
    return {fmt::format("{} (needed by: {})", trouble, needed_by),
            fmt::format("Find out why '{} {}' hangs: run it yourself", row.Program, fmt::join(row.ProbeArgs, " ")),
            blocks};
  }
  if (tool.State == ToolState::kCannotRun) {
    return {fmt::format("{} (needed by: {})", trouble, needed_by),
            fmt::format("Reinstall it: {}", InstallFix(env, row)), blocks};
  }
  if (tool.State == ToolState::kNotRunning) {
    return {fmt::format("{} is installed but not running (needed by: {})", row.Name, needed_by),
            fmt::format("Start it: {}", fmt::join(prerequisites::DockerStartCommands(env.platform), " or ")), blocks};
  }
  if (tool.OnPath) {
    return {fmt::format("{} is on PATH but '{} {}' fails (needed by: {})", tool.Name, row.Program,
                        fmt::join(row.ProbeArgs, " "), needed_by),
            InstallFix(env, row), blocks};
  }
  return {fmt::format("{} is not installed (needed by: {})", tool.Name, needed_by), InstallFix(env, row), blocks};
}

// Gives the daemon a row of its own beside the tool's. With docker missing the row is skipped and
// not a problem, because the missing tool is already reported as one.
CheckFinding DockerDaemonCheck(const ToolFinding& docker, const std::string& trouble) {
  switch (docker.State) {
    case ToolState::kUsable:
      return {"Docker daemon", CheckStatus::kOk, "answers"};
    case ToolState::kNotRunning:
      return {"Docker daemon", CheckStatus::kProblem, "does not answer: 'docker ps' fails"};
    case ToolState::kNoAnswer:
    case ToolState::kCannotRun:
      return {"Docker daemon", CheckStatus::kProblem, trouble};
    case ToolState::kMissing:
      break;
  }
  return {"Docker daemon", CheckStatus::kSkipped, "docker is not installed"};
}

}  // namespace

std::vector<GroupTools> DoctorGroups(prerequisites::Platform platform) {
  std::vector<Requirement> chart;
  // Memory is no program: it is a check of its own.
  for (Requirement& row : prerequisites::ChartTools(platform, "").Requirements) {
    if (!row.Program.empty()) chart.push_back(std::move(row));
  }
  // The dev group is two lists in one: the intercept tools first, then the skaffold tools.
  std::vector<Requirement> dev = prerequisites::InterceptTools(platform).Requirements;
  for (Requirement& row : prerequisites::SkaffoldTools(platform).Requirements) dev.push_back(std::move(row));
  // The last value of each entry is NeededByBootstrap, which decides whether a missing tool can
  // block. The names are also keys: GroupsForTarget looks for "cluster", and NeededByBootstrap
  // finds a tool's groups by name.
  return {{"cluster", prerequisites::ClusterTools(platform).Requirements, true},
          {"chart", std::move(chart), true},
          {"dev", std::move(dev), false}};
}

std::vector<Requirement> DistinctTools(const std::vector<GroupTools>& groups) {
  std::vector<Requirement> tools;
  for (const GroupTools& group : groups) {
    for (const Requirement& row : group.Rows) {
      // Programs are compared by name alone and the first row wins. If two groups listed one
      // program with different probe arguments, only those of the earlier group would be used.
      const bool seen = std::any_of(tools.begin(), tools.end(),
                                    [&](const Requirement& tool) { return tool.Program == row.Program; });
      if (!seen) tools.push_back(row);
    }
  }
  return tools;
}

std::vector<Requirement> VersionQueries(const std::vector<Requirement>& tools) {
  std::vector<Requirement> queries;
  for (const Requirement& tool : tools) {
    if (tool.VersionArgs.empty()) {
      // A row without a program holds the place, so that entry i here still belongs to tool i.
      // Leaving it out would shift the versions of the tools after it.
      queries.push_back({.Name = tool.Name});
    } else {
      queries.push_back({.Name = tool.Name, .Program = tool.Program, .ProbeArgs = tool.VersionArgs});
    }
  }
  return queries;
}

// Tries the words from left to right and returns the first that looks like a version. For helm's
// line it passes over "version.BuildInfo", "Version" and the empty word between the colon and the
// quote, then returns "v3.16.3". Empty words do no harm, since LooksLikeVersion rejects them.
std::string VersionIn(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size()) {
    // Words end at blanks, quotes, colons, commas and brackets: helm says
    // version.BuildInfo{Version:"v3.16.3", ...}.
    const std::size_t end = line.find_first_of(" \t\",:{}()", start);
    std::string_view word = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // "jq-1.6": the name in front of the version.
    if (const auto dash = word.find('-'); !LooksLikeVersion(word) && dash != std::string_view::npos) {
      // Cuts only through the first dash, and only in a word that is not a version yet, so
      // "1.6-rc.1" is kept whole.
      word.remove_prefix(dash + 1);
    }
    if (LooksLikeVersion(word)) return std::string(word);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(line);
}

void AddToolFindings(DoctorReport& report, const prerequisites::ToolEnvironment& env,
                     const std::vector<GroupTools>& groups, const std::vector<Requirement>& tools,
                     const std::vector<prerequisites::ProbeResult>& probes,
                     const std::vector<prerequisites::ProbeResult>& versions) {
  // probes needs an entry for each tool; versions is read only for a tool with VersionArgs.
  // BootstrapNonInteractive must be set in the report before this runs, because the blocking
  // decision below depends on it.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const Requirement& row = tools[i];
    ToolFinding tool{row.Program, prerequisites::StateOf(row, probes[i]), probes[i].OnPath, "",
                     GroupsOf(groups, row.Program), probes[i].Reason};
    // A probe that did not answer printed nothing worth reading as a version.
    if (tool.OnPath && probes[i].Trouble == prerequisites::ProbeTrouble::kNone) {
      // A tool without VersionArgs states its version in the output of its own probe; for the
      // others that comes from the separate query.
      tool.Version = VersionIn(row.VersionArgs.empty() ? probes[i].FirstLine : versions[i].FirstLine);
    }
    const std::string trouble = prerequisites::TroubleText(row, probes[i]);
    if (tool.State != ToolState::kUsable) {
      // The very decision the commands take after their dialogue.
      const bool blocks = NeededByBootstrap(groups, tool.Groups) &&
                          prerequisites::Blocks(row, probes[i], report.BootstrapNonInteractive);
      // Blocking takes both parts: a group bootstrap needs, and a result that would stop the
      // commands in the same interactive or non-interactive mode.
      report.Problems.push_back(ToolProblem(env, row, tool, trouble, blocks));
    }
    if (row.Daemon) report.Checks.push_back(DockerDaemonCheck(tool, trouble));
    // The move comes last because the problem and the daemon check above still read the finding.
    report.Tools.push_back(std::move(tool));
  }
  // Runs after the tool loop because it looks the states up in report.Tools. One unusable program
  // is listed as missing in every group that names it.
  for (const GroupTools& group : groups) {
    GroupFinding finding{group.Name, true, {}, group.NeededByBootstrap};
    for (const Requirement& row : group.Rows) {
      const auto tool = std::find_if(report.Tools.begin(), report.Tools.end(),
                                     [&](const ToolFinding& t) { return t.Name == row.Program; });
      // A row with no finding in the report is not counted as missing, so tools has to cover the
      // groups passed in.
      if (tool != report.Tools.end() && tool->State != ToolState::kUsable) finding.Missing.push_back(tool->Name);
    }
    finding.CanRun = finding.Missing.empty();
    report.Groups.push_back(std::move(finding));
  }
}

}  // namespace nimbrel::doctor

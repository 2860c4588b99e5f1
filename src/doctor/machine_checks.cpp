/*
 * Adds the memory, host port and run log findings to the doctor's report. Each function is
 * independent of the others: it takes what was measured, or a way to look, and appends a check
 * row, plus a problem with its fix when something is wrong. They also fill the report's own fields
 * for memory, ports and the log directory. Only missing ports can block bootstrap, and only when
 * it would create a cluster.
 */
#include "doctor/machine_checks.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "cluster/providers/k3d/port_allocator.h"
#include "shared/exec/run_log.h"
#include "shared/text/sanitize.h"

namespace nimbrel::doctor {
namespace {

// Must follow the order of cluster::kPortRoles, since both are read with the same index. The size
// comes from there, so one name too many does not compile, but a new role without a name here
// does, and leaves a null pointer.
constexpr std::array<const char*, cluster::kPortRoles.size()> kPortRoleNames{"API", "HTTP", "HTTPS"};

bool Absent(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as present. Errors other than
  // ENOENT, such as a denied search, also give false, which leaves the verdict to
  // DirectoryProblem.
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// For a command the user copies into a shell: one word, whatever it holds.
std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word opened again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void AddMemoryCheck(DoctorReport& report, const chart::prerequisites::MemoryInfo& memory) {
  // The figures are stored before the verdict, so the report holds them whether or not memory is
  // sufficient.
  report.MemoryMB = memory.CurrentMB;
  report.RecommendedMemoryMB = memory.RecommendedMB;
  const std::string figures =
      fmt::format("{} MB available, {} MB recommended", memory.CurrentMB, memory.RecommendedMB);
  if (memory.Sufficient) {
    report.Checks.push_back({"Memory", CheckStatus::kOk, figures});
    return;
  }
  report.Checks.push_back({"Memory", CheckStatus::kWarning, figures});
  report.Problems.push_back({fmt::format("Memory: {}; the charts may not deploy successfully", figures),
                             "Consider adding more RAM or increasing virtual memory", false});
}

void AddPortCheck(DoctorReport& report, const std::set<int>& claimed, cluster::PortProbe& probe,
                  bool bootstrap_creates_cluster) {
  auto ports = cluster::FindAvailablePorts(static_cast<int>(cluster::kPortRoles.size()), claimed, probe);
  if (!ports) {
    // The same flag sets the severity of the row and, below, whether the problem blocks, so the
    // two cannot disagree.
    report.Checks.push_back({"Host ports", bootstrap_creates_cluster ? CheckStatus::kProblem : CheckStatus::kWarning,
                             ports.error().message()});
    report.Problems.push_back(
        {fmt::format("No free host ports for a new cluster: {}", ports.error().message()),
         fmt::format("Free port {} or {} (see what holds it: lsof -i :{})", cluster::kPortRoles[0].preferred,
                     cluster::kPortRoles[0].alternative, cluster::kPortRoles[0].preferred),
         bootstrap_creates_cluster});
    return;
  }
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < ports->size(); ++i) {
    // Port i belongs to role i, so this relies on the allocator returning the ports in role order
    // and no more than were asked for. If a role HTTP preferred 80 and got 8080, its part would
    // read "HTTP 8080 (80 is not free)".
    const PortChoice choice{kPortRoleNames[i], cluster::kPortRoles[i].preferred, (*ports)[i]};
    parts.push_back(choice.Port == choice.Preferred
                        ? fmt::format("{} {}", choice.Role, choice.Port)
                        : fmt::format("{} {} ({} is not free)", choice.Role, choice.Port, choice.Preferred));
    report.Ports.push_back(choice);
  }
  report.Checks.push_back({"Host ports", CheckStatus::kOk, fmt::format("{}", fmt::join(parts, ", "))});
}

void AddRunLogCheck(DoctorReport& report, const std::string& log_dir) {
  report.LogDirectory = log_dir;
  // Looked at, never made: a run makes them, the doctor only says so.
  const std::string temp_dir = std::filesystem::path(log_dir).parent_path().string();
  // The parent comes first: when it is missing the log directory is missing too, and the return
  // below keeps that to one warning.
  for (const auto& [dir, what] :
       {std::pair{temp_dir, "The temporary directory"}, std::pair{log_dir, "The run log directory"}}) {
    if (!Absent(dir)) continue;
    const std::string shown = shared::text::ForCell(dir);
    report.Checks.push_back({"Run log", CheckStatus::kWarning, fmt::format("{} does not exist", shown)});
    report.Problems.push_back(
        {fmt::format("{} {} does not exist; the next run that starts a program makes it", what, shown),
         fmt::format("mkdir -p -m 0700 {}", ShellQuoted(shown)), false});
    return;
  }
  // Reached only when neither directory is known to be absent, so a missing one has already been
  // reported with its mkdir command.
  const auto problem = shared::exec::RunLog::DirectoryProblem(log_dir);
  if (!problem) {
    report.Checks.push_back({"Run log", CheckStatus::kOk, shared::text::ForCell(log_dir)});
    return;
  }
  const std::string why = shared::text::ForCell(*problem);
  report.Checks.push_back({"Run log", CheckStatus::kWarning, why});
  report.Problems.push_back({"Runs cannot keep a log: " + why,
                             "Set TMPDIR to a directory of your own: the log goes to $TMPDIR/nimbrel-deployment-logs",
                             false});
}

}  // namespace nimbrel::doctor

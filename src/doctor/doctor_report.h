#pragma once
// What `nimbrel doctor` found: every tool with its state and version, which
// command groups can run, the machine checks, the k3d clusters and their
// kube contexts, and each problem with the command or text that fixes it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prerequisites/probe.h"

namespace nimbrel::doctor {

struct ToolFinding {
  std::string Name;  // the program: "docker", "kubectl", ...
  prerequisites::ToolState State = prerequisites::ToolState::kMissing;
  bool OnPath = false;
  std::string Version;              // empty when it did not say
  std::vector<std::string> Groups;  // the groups that need it: "cluster", "chart", "dev"
  // Why a probe that did not answer or could not be started says nothing
  // of the tool: "docker ps did not answer within 30s"; empty otherwise.
  std::string Reason;
};

struct GroupFinding {
  std::string Name;
  bool CanRun = false;               // every tool of the group is usable
  std::vector<std::string> Missing;  // the tools that are not
  bool NeededByBootstrap = false;
};

enum class CheckStatus { kOk, kWarning, kProblem, kSkipped };

struct CheckFinding {
  std::string Name;  // "Docker daemon", "Memory", "Host ports", "Run log", "Kube contexts"
  CheckStatus Status = CheckStatus::kOk;
  std::string Detail;
};

struct ClusterFinding {
  std::string Name;
  std::string KubeContext;            // "k3d-<name>"
  std::optional<bool> InKubeconfig;   // unknown when the kubeconfig could not be read
};

struct Problem {
  std::string What;
  std::string Fix;
  bool BlocksBootstrap = false;
};

// The host ports a new cluster would get, in role order (API, HTTP, HTTPS).
struct PortChoice {
  std::string Role;  // "API", "HTTP", "HTTPS"
  int Preferred = 0;
  int Port = 0;
};

struct DoctorReport {
  // The bootstrap judged is the one that would run from here: with its
  // questions where standard input is a terminal, `--non-interactive`
  // elsewhere (it needs fewer tools).
  bool BootstrapNonInteractive = false;
  std::vector<ToolFinding> Tools;
  std::vector<GroupFinding> Groups;
  std::vector<CheckFinding> Checks;
  std::vector<ClusterFinding> Clusters;
  std::vector<PortChoice> Ports;  // empty when no free ports were found
  std::int64_t MemoryMB = 0;
  std::int64_t RecommendedMemoryMB = 0;
  std::string LogDirectory;
  std::vector<Problem> Problems;

  // Everything `bootstrap` needs is there: no problem blocks it.
  [[nodiscard]] bool Ready() const {
    for (const Problem& problem : Problems) {
      if (problem.BlocksBootstrap) return false;
    }
    return true;
  }
};

}  // namespace nimbrel::doctor

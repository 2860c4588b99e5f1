#pragma once
// Each command group's tools, in the order the group checks and lists them,
// with the words of its dialogue.

#include <functional>
#include <string>

#include "prerequisites/requirement.h"
#include "prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

// Docker (running), kubectl, k3d.
ToolGroup ClusterTools(Platform platform);

// Git, Helm, memory, certificates. Memory is only shown in the instructions
// (`memory_help`: its line with the current figures); the certificates are
// made by `install_certificates` (empty: only mkcert is installed).
ToolGroup ChartTools(Platform platform, std::string memory_help,
                     std::function<shared::Status(bool non_interactive)> install_certificates = {});

// telepresence and jq (jq reads Telepresence's namespace).
ToolGroup InterceptTools(Platform platform);
// skaffold.
ToolGroup SkaffoldTools(Platform platform);

// `docker ps`: it answers only while the daemon runs.
Requirement DockerRequirement(Platform platform);
// mkcert itself, for the certificates.
Requirement MkcertRequirement(Platform platform);

// The nine lines on getting Git.
std::string GitInstallHelp();

}  // namespace nimbrel::prerequisites

#pragma once
// The doctor for a run on a chosen kube context (--kube-context): the tools
// of a k3d cluster are not needed, and the context must exist in the
// kubeconfig and answer.

#include <string>
#include <vector>

#include "doctor/doctor_report.h"
#include "doctor/tool_findings.h"
#include "kube/target.h"
#include "prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::doctor {

// The context as the commands would choose it, or why it cannot be used.
shared::Result<kube::Target> ChooseDoctorTarget(const prerequisites::ToolEnvironment& env,
                                                const std::string& kube_context);

// The groups without what the target makes unnecessary: of the cluster
// group only kubectl (k3d and Docker make no cluster here), and no mkcert
// for a remote target (its certificates are the cluster's own).
std::vector<GroupTools> GroupsForTarget(std::vector<GroupTools> groups, bool remote);

// The "Kube context" row: whether it exists and answers, with its server,
// Kubernetes version and node count; a problem that blocks bootstrap when not.
// For a remote context, the rows of the installation's preflight follow
// (kube/preflight.h), each problem blocking.
void AddKubeContextCheck(DoctorReport& report, const prerequisites::ToolEnvironment& env,
                         const std::string& kube_context, const shared::Result<kube::Target>& target);

}  // namespace nimbrel::doctor

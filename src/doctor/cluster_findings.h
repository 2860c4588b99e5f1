#pragma once
// The k3d clusters that exist and whether kubectl can reach each of them:
// its kube context "k3d-<name>" in the kubeconfig.

#include <optional>
#include <set>

#include "doctor/doctor_report.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::doctor {

// `listing` is the run of `k3d cluster list --output json` and `contexts`
// that of `kubectl config get-contexts -o name`; nullopt for a program that
// is not installed. Returns the host ports the listed clusters claim.
std::set<int> AddClusterFindings(DoctorReport& report, const std::optional<shared::exec::Execution>& listing,
                                 const std::optional<shared::exec::Execution>& contexts);

}  // namespace nimbrel::doctor

#pragma once
// `nimbrel doctor`: everything the other commands need, checked at once and
// without changing anything. The tools' probes, their version queries, k3d's
// cluster listing and the kubeconfig's contexts all run side by side under
// the command's context, each with the quick time limit (30 s).

#include <memory>
#include <string>

#include "chart/prerequisites/chart_tool_environment.h"
#include "cluster/providers/k3d/port_probe.h"
#include "doctor/doctor_report.h"
#include "shared/error/error.h"

namespace nimbrel::doctor {

struct DoctorOptions {
  // The programs (PATH, executor, platform, context) and the memory size.
  chart::prerequisites::ChartToolEnvironment env;
  // The socket probe when null.
  std::shared_ptr<cluster::PortProbe> port_probe;
  // Where each run's log is written.
  std::string log_dir;
  // --kube-context: the commands would target this context; the k3d and
  // Docker checks that do not apply to it are skipped. Empty: k3d clusters.
  std::string kube_context;
};

// Fails only when the command's context ends (an interruption).
shared::Result<DoctorReport> RunDoctor(const DoctorOptions& options);

}  // namespace nimbrel::doctor

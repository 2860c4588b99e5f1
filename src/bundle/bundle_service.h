#pragma once
// `nimbrel support-bundle`: what a helper asks for when an environment
// breaks, gathered in one archive. Versions, the doctor's findings, the
// clusters; for the chosen cluster its status document, the warning events of
// ArgoCD's namespace and of every namespace with an application that is not
// ready, and the logs of the pods there that are not ready; the releases
// nimbrel installs; the newest run logs; the values file with its secrets
// redacted; an index of it all.
//
// Every part that cannot be had (a missing tool, a stopped Docker, an
// unreachable cluster, a program that does not answer) becomes a line of the
// index and the bundle is still made. Every secret the process knows and
// every secret of the values file is masked in every entry before the entry
// is kept.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundle/entry.h"
#include "bundle/program_entries.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::bundle {

struct BundleOptions {
  shared::Context ctx = shared::Context::Background();
  std::shared_ptr<shared::exec::CommandExecutor> executor;
  // This program, run for its own documents (version, doctor, clusters).
  std::string program;
  // Where the runs' logs are; the newest `run_logs` of them are kept.
  std::string log_dir;
  size_t run_logs = 5;
  std::string values_file = "helm-values.yaml";
  // The context the user named (--kube-context); when set, `cluster` and
  // `pick_one` play no part, and for a context that is no k3d cluster of
  // this machine k3d's clusters are not listed.
  std::optional<kube::Target> target;
  // The cluster the user named; empty: the only one, or `pick_one`'s.
  std::string cluster;
  // Asks which of several clusters; null when nobody can be asked.
  std::function<shared::Result<std::string>(const std::vector<std::string>& names)> pick_one;
  Progress progress;
};

// The entries in the order the index lists them. Fails only when the
// context ends.
shared::Result<std::vector<Entry>> CollectBundle(const BundleOptions& options);

// The cluster of the bundle among those `nimbrel cluster list -o json`
// printed into `clusters`, chosen as `nimbrel status` chooses: the named
// one, the only one, or the one `pick_one` picks among several. An error
// says why there is none.
shared::Result<std::string> ChooseCluster(const Entry& clusters, const BundleOptions& options);

// The entries and their index (kIndexPath) as a tar.gz archive under one
// top directory, files 0600 and dated `mtime`; the whole bundle held to
// kBundleLimit before compression (entries past it are cut, and the index
// says so).
shared::Result<std::string> ArchiveOf(std::vector<Entry> entries, std::time_t mtime);

}  // namespace nimbrel::bundle

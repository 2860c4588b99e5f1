/*
 * Collects a cluster's diagnostics into one archive file and prints the file's path. The steps run
 * in a fixed order: refuse an output path that is taken, choose the target, collect the entries,
 * pack them, write the file, and only then print the path. Progress lines and the cluster picker
 * are callbacks handed to the collector, active only at a terminal. The first step that fails ends
 * the run.
 */
#include "cmd/support_bundle/support_bundle_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "bundle/bundle_file.h"
#include "bundle/bundle_service.h"
#include "bundle/index.h"
#include "cli/args.h"
#include "cluster/ui/cluster_choice.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "shared/system/system_service.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kSupportBundleLongHelp =
    "Gather what someone helping with a broken environment asks for into one\n"
    "archive: the version, the doctor's findings, the clusters and, for the\n"
    "cluster (the named one, the only one, the one you pick, or the context\n"
    "given with --kube-context), the document of nimbrel status -o json, the\n"
    "warning events of ArgoCD's namespace and of every namespace with an\n"
    "application that is not ready, the logs of the pods there that are not\n"
    "ready, and the Helm releases nimbrel installs; the newest run logs, and\n"
    "helm-values.yaml of the current directory. index.tsv lists each entry, the\n"
    "command that made it, how that went and how long it took. For a context\n"
    "that is no k3d cluster of this machine, k3d's clusters are not listed.\n\n"
    "Every token, password and credential nimbrel knows of, and every secret of\n"
    "helm-values.yaml, is replaced before anything is written. A missing tool, a\n"
    "stopped Docker, an unreachable cluster or a program that does not answer\n"
    "becomes a line of the index; the bundle is still written.\n\n"
    "The bundle (default nimbrel-support-<date>-<time>.tar.gz in the current\n"
    "directory) is readable by you only and never replaces an existing file. Its\n"
    "path alone is printed on standard output. Exits with status 0 when the\n"
    "bundle was written, 1 otherwise.\n\n"
    "Examples:\n"
    "  nimbrel support-bundle\n"
    "  nimbrel support-bundle my-cluster --output bundle.tar.gz\n"
    "  nimbrel support-bundle --kube-context staging";

struct SupportBundleFlags {
  std::string Output;
  TargetFlags Target;
};

// This program, run again for its own documents.
std::string ThisProgram() {
  std::error_code ec;
  // The link names the running executable, so the documents come from this same binary and not
  // from another nimbrel on the PATH. When it cannot be read, the bare name is used.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "nimbrel" : self.string();
}

// One line per entry on a terminal, as the entry is complete.
void ShowProgress(const bundle::Entry& entry) {
  namespace ui = shared::ui;
  if (!ui::Terminal::Get().IsTerminal()) return;
  const std::string path = shared::text::ForCell(entry.path);
  // Both are needed for the success line: an entry whose status is ok but whose `cut` is set gets
  // the warning line.
  if (entry.status == "ok" && entry.cut.empty()) {
    ui::Success(fmt::format("{} ({})", path, shared::text::go_duration(entry.took)));
  } else {
    ui::Warning(fmt::format("{}: {}", path, shared::text::ForCell(bundle::StatusText(entry))));
  }
}

// Several clusters: the shared picker, for someone at the terminal.
shared::Result<std::string> PickCluster(const std::vector<std::string>& names) {
  std::vector<cluster::ClusterInfo> clusters;
  for (const std::string& name : names) {
    // The picker takes cluster records, so each name is wrapped in one; the other fields stay at
    // their initial values.
    cluster::ClusterInfo listed{};
    listed.Name = name;
    clusters.push_back(std::move(listed));
  }
  auto picked = cluster::ui::SelectClusterByName(clusters, "Select the cluster for the support bundle");
  if (!picked) return shared::Fail(picked.error());
  // An empty answer is turned into an error so that no caller takes it for a cluster name.
  if (picked->empty()) return shared::Fail("no cluster picked");
  return picked;
}

shared::Status RunSupportBundle(const cli::Command& cmd, const SupportBundleFlags& flags,
                                const std::vector<std::string>& args) {
  // Read once: the default file name and the archive get the same moment, even when collecting
  // takes minutes.
  const std::time_t now = std::time(nullptr);
  const std::string path = flags.Output.empty() ? bundle::DefaultBundleName(now) : flags.Output;
  // Said before anything is gathered; the rename at the end still refuses
  // a file that appears meanwhile.
  struct stat st {};
  // lstat does not follow links, so a symbolic link whose target is gone counts as taken as well.
  // A path that cannot be looked up passes on to the later steps.
  if (::lstat(path.c_str(), &st) == 0) {
    return shared::Fail(fmt::format("{} already exists: a support bundle never replaces a file",
                                    shared::text::ForTerminal(path)));
  }

  const RunContext& run = GetRunContext(cmd);
  // Settled before collecting: an unknown context, or a context given together with a cluster
  // name, ends the run without a bundle.
  auto target = ChooseReadTarget(cmd, flags.Target, args);
  if (!target) return shared::Fail(target.error());
  bundle::BundleOptions options;
  options.target = std::move(*target);
  options.ctx = run.ctx;
  options.executor = NewExecutor(cmd, /*dry_run=*/false, /*verbose=*/false);
  options.program = ThisProgram();
  options.log_dir = shared::system::NewSystemService().GetLogDirectory();
  if (!args.empty()) options.cluster = args.front();
  // Left unset when nobody can answer, since the picker needs a terminal for input and one to draw
  // on.
  if (::isatty(STDIN_FILENO) != 0 && shared::ui::Terminal::Get().IsTerminal()) options.pick_one = PickCluster;
  options.progress = ShowProgress;
  auto entries = bundle::CollectBundle(options);
  if (!entries) return shared::Fail(entries.error());
  auto archive = bundle::ArchiveOf(std::move(*entries), now);
  if (!archive) return shared::Fail(archive.error());
  // The path is printed only after this succeeded, so a path on standard output stands for a
  // written bundle.
  if (auto written = bundle::WriteBundleFile(run.ctx, path, *archive); !written) return written;
  shared::ui::Terminal::Get().WriteDocument(path + "\n");
  return shared::Ok();
}

}  // namespace

std::unique_ptr<cli::Command> GetSupportBundleCmd() {
  auto cmd = std::make_unique<cli::Command>("support-bundle [CLUSTER]");
  cmd->short_help = "Gather versions, checks, cluster state and logs into one archive";
  cmd->long_help = kSupportBundleLongHelp;
  cmd->args = cli::MaximumNArgs(1);
  // Shared with the handler below, because the flags are parsed into this object after this
  // function has returned.
  auto flags = std::make_shared<SupportBundleFlags>();
  cmd->Flags().String(&flags->Output, "output", "", "",
                      "Write the bundle to this file (default nimbrel-support-<date>-<time>.tar.gz)");
  // The bundle only reads: --allow-context has nothing to allow here.
  AddTargetFlags(cmd->Flags(), flags->Target, /*changes_cluster=*/false);
  cmd->run = [flags](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    // Standard output carries the bundle's path alone.
    shared::ui::Terminal::Get().KeepStdoutForDocument();
    return RunSupportBundle(self, *flags, args);
  };
  return cmd;
}

}  // namespace nimbrel::cmd

/*
 * Builds an "app" command tree whose hooks log themselves and whose flags write into the members
 * of SampleTree, so a test can check both after a run. The constructor does the wiring once: it
 * adds groups and commands to the root, binds most flags to members by address and gives the
 * commands hooks made by one helper. Run then executes the tree on an argument list and keeps what
 * it printed. Hooks and flags refer back to the SampleTree they were built in, so the object must
 * stay in place while the tree is in use.
 */
#include "sample_tree.h"

#include <sstream>

namespace nimbrel::cli::testing {
namespace {

// The hook name is copied into the closure, but the vector is held by reference and must outlive
// the command. With hook "pre", a command path P and the argument dev, the line added is "pre:P
// dev"; without arguments it is just "pre:P".
Hook record(std::vector<std::string>& calls, const std::string& hook) {
  return [&calls, hook](Command& cmd, const std::vector<std::string>& args) -> shared::Status {
    std::string line = hook + ":" + cmd.CommandPath();
    for (const auto& a : args) line += " " + a;
    calls.push_back(line);
    return {};
  };
}

}  // namespace

SampleTree::SampleTree() : root(std::make_unique<Command>("app")) {
  using namespace std::chrono_literals;
  root->short_help = "App CLI - sample tree";
  root->long_help = "App CLI - a sample tree\n\nUsed by the tests of the command layer.\n";
  root->version = "1.2.3 (abc) built on today";
  root->PersistentFlags().Bool(&verbose, "verbose", "v", false, "Enable verbose output");
  root->PersistentFlags().Bool(&silent, "silent", "", false, "Suppress all output except errors");
  root->run = record(calls, "run");

  auto& cluster = root->AddCommand(std::make_unique<Command>("cluster"));
  cluster.aliases = {"k"};
  cluster.short_help = "Manage clusters";
  cluster.long_help = "Cluster Management - create and delete clusters";
  // The same name and shorthand as the root's flag, bound to another variable, so a test can tell
  // which of the two a -v reached.
  cluster.PersistentFlags().Bool(&group_verbose, "verbose", "v", false, "Enable verbose output");
  cluster.PersistentFlags().Bool(&force, "force", "f", false, "Skip confirmation prompts");
  cluster.PersistentFlags().Bool(&dry_run, "dry-run", "", false, "Show what would be done without executing");
  // Hook kinds get different names in the log, so calls shows the order in which they ran as well
  // as the command.
  cluster.persistent_pre_run = record(calls, "group-pre");
  cluster.run = record(calls, "run");

  auto& create = cluster.AddCommand(std::make_unique<Command>("create [NAME]"));
  create.short_help = "Create a new cluster";
  create.example = "  app cluster create\n  app cluster create dev --nodes 3";
  create.args = MaximumNArgs(1);
  create.Flags().String(&type, "type", "t", "", "Cluster type (k3d, gke)");
  create.Flags().Int(&nodes, "nodes", "n", 3, "Number of worker nodes");
  create.Flags().Bool(&skip_wizard, "skip-wizard", "", false, "Skip interactive wizard");
  create.pre_run = record(calls, "pre");
  create.run = record(calls, "run");

  auto& del = cluster.AddCommand(std::make_unique<Command>("delete [NAME]"));
  del.short_help = "Delete a cluster";
  del.args = MaximumNArgs(1);
  // A second --force, below the group's persistent one; its own variable shows which definition
  // won.
  del.Flags().Bool(&delete_force, "force", "f", false, "Skip confirmation prompt");
  del.run = record(calls, "run");

  auto& cleanup = cluster.AddCommand(std::make_unique<Command>("cleanup [NAME]"));
  cleanup.aliases = {"c"};
  cleanup.short_help = "Clean up unused resources";
  cleanup.args = ExactArgs(1);
  cleanup.Flags().String(&output, "output", "o", "table", "Output format: table or json").OneOf({"table", "json"});
  cleanup.run = record(calls, "run");

  auto& list = cluster.AddCommand(std::make_unique<Command>("list"));
  list.short_help = "List clusters";
  // A null target means no member receives the value; these two flags exist for parsing and help.
  list.Flags().Bool(nullptr, "quiet", "q", false, "Only show names");
  list.Flags().Bool(nullptr, "internal-debug", "", false, "Not for users").Hide();
  list.run = record(calls, "run");

  auto& chart = root->AddCommand(std::make_unique<Command>("chart"));
  // The alias "c" is also used by cleanup, but under another parent, so the two have different
  // siblings.
  chart.aliases = {"c"};
  chart.short_help = "Manage charts";
  chart.persistent_pre_run = record(calls, "chart-pre");

  auto& install = chart.AddCommand(std::make_unique<Command>("install [cluster-name]"));
  install.short_help = "Install the charts";
  install.Flags().Strings(&headers, "header", "", {}, "Only intercept traffic with these headers (format: key=value)");
  install.Flags().Duration(&timeout, "timeout", "", 5min, "How long to wait");
  install.Flags().String(&repo, "repo", "", "https://example.invalid/charts.git", "Chart `url`");
  install.pre_run = record(calls, "pre");
  install.run = record(calls, "run");

  auto& bootstrap = root->AddCommand(std::make_unique<Command>("bootstrap [cluster-name]"));
  bootstrap.short_help = "Bootstrap everything";
  bootstrap.args = MaximumNArgs(1);
  bootstrap.Flags().Bool(&boot_verbose, "verbose", "v", false, "Show detailed logging");
  bootstrap.Flags().String(nullptr, "deployment-mode", "", "", "Deployment mode");
  bootstrap.run = record(calls, "run");

  auto& secret = root->AddCommand(std::make_unique<Command>("internal-maintenance"));
  secret.hidden = true;
  secret.short_help = "Hidden maintenance command";
  secret.run = record(calls, "run");
}

// out and err are replaced on each run, also when the status is a failure. Nothing here clears
// calls or the flag variables, so a second run on one tree adds to the log of the first.
shared::Status SampleTree::Run(const std::vector<std::string>& args) {
  std::ostringstream o;
  std::ostringstream e;
  auto status = Execute(*root, args, o, e);
  out = o.str();
  err = e.str();
  return status;
}

}  // namespace nimbrel::cli::testing

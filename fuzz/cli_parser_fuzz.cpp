// Arbitrary argument lists against a small fixed command tree: every path
// (flag forms, groups, help, version, completion, suggestions) must end in
// success or an error value, never a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

using namespace nimbrel;

// Default-constructed status means success, so commands using this handler add no failure of their
// own.
shared::Status Ok(cli::Command&, const std::vector<std::string>&) { return {}; }

std::unique_ptr<cli::Command> BuildTree() {
  auto root = std::make_unique<cli::Command>("app");
  root->version = "1.0";
  root->PersistentFlags().Bool(nullptr, "verbose", "v", false, "Enable verbose output");
  root->run = Ok;

  auto& group = root->AddCommand(std::make_unique<cli::Command>("cluster"));
  group.aliases = {"k"};
  // Declares the same name and shorthand as the root's persistent flag, so a command below the
  // group has two "verbose" flags on its path.
  group.PersistentFlags().Bool(nullptr, "verbose", "v", false, "Enable verbose output");
  group.PersistentFlags().Bool(nullptr, "force", "f", false, "Skip prompts");
  group.persistent_pre_run = Ok;

  auto& create = group.AddCommand(std::make_unique<cli::Command>("create [NAME]"));
  create.args = cli::MaximumNArgs(1);
  create.Flags().Int(nullptr, "nodes", "n", 3, "Nodes");
  create.Flags().String(nullptr, "type", "t", "", "Type");
  create.Flags().Strings(nullptr, "header", "H", {"a=1"}, "Headers");
  create.Flags().Duration(nullptr, "timeout", "", std::chrono::seconds(30), "Timeout");
  create.Flags().Bool(nullptr, "secret", "", false, "Hidden").Hide();
  create.run = [](cli::Command& cmd, const std::vector<std::string>&) -> shared::Status {
    // Reading back by name must agree with what parsing accepted.
    if (!cmd.Flags().GetInt("nodes") || !cmd.Flags().GetStrings("header") || !cmd.Flags().GetBool("verbose")) {
      __builtin_trap();
    }
    return {};
  };

  auto& del = group.AddCommand(std::make_unique<cli::Command>("delete"));
  del.aliases = {"rm"};
  del.args = cli::ExactArgs(1);
  // Repeats the group's persistent "force" and "f" as a local flag, which exercises the same clash
  // between a command and its parent.
  del.Flags().Bool(nullptr, "force", "f", false, "Force");
  del.run = Ok;

  auto& hidden = root->AddCommand(std::make_unique<cli::Command>("internal"));
  hidden.hidden = true;
  hidden.run = Ok;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes.
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The last argument has no terminator, so it is added here. The bytes "a", NUL give "a" and an
  // empty argument, while empty input gives no arguments at all.
  if (size > 0) args.push_back(current);
  // Longer lists are dropped before any tree is built, which bounds the work for one input.
  if (args.size() > 64) return 0;

  // A new tree for each input keeps flag values set by one run from leaking into the next, so a
  // crash reproduces from its input alone.
  auto root = BuildTree();
  std::ostringstream out;
  std::ostringstream err;
  (void)cli::Execute(*root, args, out, err);
  return 0;
}

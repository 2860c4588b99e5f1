#pragma once
// A small command tree shaped like the real one (groups with aliases,
// persistent flags at two levels, a shadowing flag, a hidden command and
// flag), recording which hooks ran with which arguments.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace nimbrel::cli::testing {

struct SampleTree {
  SampleTree();

  // Runs the tree; captures what it printed.
  shared::Status Run(const std::vector<std::string>& args);

  std::unique_ptr<Command> root;
  std::vector<std::string> calls;  // "hook:command-path args..."
  std::string out;
  std::string err;

  // Bound flag variables.
  bool verbose = false;        // root, persistent, -v
  bool silent = false;         // root, persistent
  bool group_verbose = false;  // cluster, persistent, -v (shadows the root's)
  bool force = false;          // cluster, persistent, -f
  bool dry_run = false;        // cluster, persistent
  int nodes = 0;               // create -n, default 3
  std::string type;            // create -t
  bool skip_wizard = false;    // create
  bool delete_force = false;   // delete -f (shadows the group's)
  std::string output;          // cleanup -o, one of table (default) and json
  std::vector<std::string> headers;      // install --header, list of texts
  std::chrono::nanoseconds timeout{};    // install --timeout, default 5m0s
  std::string repo;                      // install --repo
  bool boot_verbose = false;             // bootstrap -v (shadows the root's)
};

}  // namespace nimbrel::cli::testing

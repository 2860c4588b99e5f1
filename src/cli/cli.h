#pragma once
// nimbrel::cli — a small command-tree layer with the behaviour of the Go
// cobra/pflag libraries that kubectl, helm and k3d users know: commands with
// aliases, persistent and local flags, argument rules, pre-run and run hooks,
// help and usage texts, `help` and `completion` commands. It knows no
// command of its own and never prints an error: Execute returns it.
//
// Example:
//
//   using namespace nimbrel;
//   bool verbose = false;
//   int nodes = 0;
//
//   cli::Command root("nimbrel");
//   root.short_help = "Nimbrel CLI";
//   root.version = "dev (none) built on unknown";            // enables --version
//   root.PersistentFlags().Bool(&verbose, "verbose", "v", false, "Enable verbose output");
//   root.run = [](cli::Command& cmd, const std::vector<std::string>&) -> shared::Status {
//     cmd.Help();
//     return {};
//   };
//
//   auto& cluster = root.AddCommand(std::make_unique<cli::Command>("cluster"));
//   cluster.aliases = {"k"};
//   cluster.short_help = "Manage Kubernetes clusters";
//   cluster.persistent_pre_run = [](cli::Command& cmd, const auto&) -> shared::Status {
//     return CheckPrerequisites();                            // runs for cluster and below
//   };
//
//   auto& create = cluster.AddCommand(std::make_unique<cli::Command>("create [NAME]"));
//   create.short_help = "Create a new Kubernetes cluster";
//   create.args = cli::MaximumNArgs(1);
//   create.Flags().Int(&nodes, "nodes", "n", 3, "Number of worker nodes");
//   create.run = [&](cli::Command& cmd, const std::vector<std::string>& args) -> shared::Status {
//     bool v = cmd.Flags().GetBool("verbose").value_or(false);  // inherited from the root
//     ...
//   };
//
//   std::vector<std::string> args(argv + 1, argv + argc);
//   if (auto status = cli::Execute(root, args); !status) {
//     std::cerr << "Error: " << status.error().message() << "\n";
//     return 1;
//   }
//
// Hooks reach the run's output streams with cmd.Out()/cmd.Err() and whatever
// the caller passed to Execute as user data with cmd.UserData().

#include "cli/args.h"        // NoArgs, MaximumNArgs, ExactArgs, ...
#include "cli/command.h"     // Command, Hook, ArgsRule, Completions
#include "cli/completion.h"  // completion scripts, Complete
#include "cli/execute.h"     // Execute, Find, SuggestionsFor
#include "cli/flag.h"        // Flag
#include "cli/flag_set.h"    // FlagSet: Bool, String, Int, Strings, Duration, Get*
#include "cli/help.h"        // HelpText, UsageText, FlagUsages

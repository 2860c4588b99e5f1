// The dev command group run through the command-line layer with a fake
// executor: its surface, how flags reach the workflows' records, and which
// executors the intercept asks for.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/execute.h"
#include "cmd/dev/dev_command.h"
#include "cmd/run_context.h"
#include "dev/services/intercept/intercept_service.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::cmd {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::ScriptedPrompter;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Gives the assertions one readable line for their failure text. The separator depends on whether
// anything has been collected yet, so {"a", "b"} gives "a b" with no leading space, and an empty
// list gives an empty string.
std::string Joined(const Strings& words) {
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// A root with the dev group whose prerequisite check is skipped; the intercept
// holds until its fake `telepresence intercept` cancels the run's context.
class DevCommandTest : public ::testing::Test {
 protected:
  // Wires the real dev group to fakes. Only one command is added to the root, so front() is that
  // group. run_ carries the fixture's own context, which is how cancel_ reaches a command started
  // through Run().
  DevCommandTest() {
    root_.AddCommand(GetDevCmd());
    group_ = root_.Commands().front().get();
    // Replaces the group's own check with a recorder. The hook receives the command actually being
    // run, so `dev intercept` records "intercept", while the group run alone records "dev".
    group_->persistent_pre_run = [this](cli::Command& cmd, const Strings&) {
      pre_run_for_.push_back(cmd.Name());
      return shared::Ok();
    };
    run_.ctx = ctx_;
    // The lambda reads exec_ when it is called, not when it is stored, so it hands out the
    // executor that Script() installs a few lines later. Each request is logged first, as the pair
    // dry_run, verbose.
    run_.new_executor = [this](bool dry_run, bool verbose) {
      settings_.push_back({dry_run, verbose});
      return exec_;
    };
    Script();
  }

  // Starts from a fresh fake, so no earlier replies or recorded lines remain. The scripted text is
  // only the beginning of a command: "telepresence intercept" also answers the full line with its
  // service name and flags.
  void Script() {
    exec_ = std::make_shared<FakeExecutor>();
    exec_->On("kubectl config current-context", FakeReply{0, "k3d-dev\n", ""});
    exec_->On("bash -c", FakeReply{0, "default\n", ""});
    // Cancelling from inside the reply means the intercept has already been started when the
    // interrupt arrives. Without it, a held intercept would have nothing to end it and the test
    // would wait.
    exec_->OnCall("telepresence intercept", [this](const shared::exec::ExecuteOptions&) {
      cancel_();
      return FakeReply{0, "", ""};
    });
  }

  // Arguments begin with the group's name or alias, not with "nimbrel". The two streams are local
  // and dropped on return; a test that needs printed text reads output_ instead.
  shared::Status Run(Strings args) {
    std::ostringstream out, err;
    return cli::Execute(root_, std::move(args), out, err, run_);
  }

  // Looks only at direct children of the group and compares full names, not aliases. The returned
  // pointer is borrowed from the command tree, and nullptr means no such child.
  cli::Command* Find(const std::string& name) {
    for (const auto& child : group_->Commands()) {
      if (child->Name() == name) return child.get();
    }
    return nullptr;
  }

  // Must stay declared before ctx_ and cancel_, because those references bind to the two halves of
  // this pair during construction.
  std::pair<shared::Context, shared::CancelFunc> cancellable_ = shared::WithCancel(shared::Context::Background());
  shared::Context& ctx_ = cancellable_.first;
  shared::CancelFunc& cancel_ = cancellable_.second;
  cli::Command root_{"nimbrel"};
  // Not owned: points into root_'s command tree, and is set in the constructor body.
  cli::Command* group_ = nullptr;
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  ScriptedPrompter prompter_;
  // Holds the address of prompter_, so it has to be declared after it: members are destroyed in
  // reverse order, and the prompter must outlive its registration.
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture output_;
  Strings pre_run_for_;
  RunContext run_;
  // One entry for each executor requested through run_, with dry_run first and verbose second.
  std::vector<std::pair<bool, bool>> settings_;
};

TEST_F(DevCommandTest, SurfaceOfTheGroup) {
  EXPECT_EQ(group_->use, "dev");
  EXPECT_EQ(group_->aliases, Strings{"d"});
  Strings names;
  for (const auto& c : group_->Commands()) names.push_back(c->Name());
  // Comparing whole vectors pins the order of the subcommands as well as their names, and fails if
  // a new one is added.
  EXPECT_EQ(names, (Strings{"intercept", "skaffold"}));

  struct FlagCase {
    std::string command, flag, default_text, usage;
  };
  const std::vector<FlagCase> cases = {
      {"dev", "verbose", "false", "Enable verbose output"},
      {"dev", "silent", "false", "Suppress all output except errors"},
      {"dev", "dry-run", "false", "Show what would be done without executing"},
      {"intercept", "port", "8080", "Local port to forward traffic to"},
      {"intercept", "namespace", "default", "Kubernetes namespace of the service"},
      {"intercept", "mount", "", "Mount remote volumes to local path"},
      {"intercept", "env-file", "", "Load environment variables from file"},
      {"intercept", "global", "false", "Intercept all traffic (not just from specific headers)"},
      {"intercept", "header", "[]", "Only intercept traffic with these headers (format: key=value)"},
      {"intercept", "replace", "false", "Replace existing intercept if it exists"},
      {"intercept", "remote-port", "", "Remote port name for intercept (defaults to port number)"},
      {"skaffold", "port", "8080", "Local development port"},
      {"skaffold", "namespace", "", "Kubernetes namespace to deploy to"},
      {"skaffold", "image", "", "Docker image to use for the service"},
      {"skaffold", "sync-local", "", "Local directory to sync to the container"},
      {"skaffold", "sync-remote", "", "Remote directory to sync files to"},
      {"skaffold", "skip-bootstrap", "false", "Skip bootstrapping cluster"},
      {"skaffold", "helm-values", "", "Custom Helm values file for bootstrap"},
  };
  // The group is not its own child, so "dev" is mapped to group_ directly and the rest go through
  // Find(). Both lookups use ASSERT because the pointers are dereferenced right after.
  for (const auto& c : cases) {
    cli::Command* cmd = c.command == "dev" ? group_ : Find(c.command);
    ASSERT_NE(cmd, nullptr) << c.command;
    cli::Flag* flag = cmd->FindFlag(c.flag);
    ASSERT_NE(flag, nullptr) << c.command << " --" << c.flag;
    // Only verbose may have a short form; for the other flags in the table the shorthand must be
    // empty.
    EXPECT_EQ(flag->shorthand(), c.flag == "verbose" ? "v" : "") << c.flag;
    EXPECT_EQ(flag->default_text(), c.default_text) << c.flag;
    EXPECT_EQ(flag->usage(), c.usage) << c.flag;
  }
}

// Both commands run in the same fixture, so the two checks after the loop cover both runs: neither
// the pre-run hook nor a program was reached.
TEST_F(DevCommandTest, TooManyArgumentsFailBeforeAnyStep) {
  for (const char* command : {"intercept", "skaffold"}) {
    auto status = Run({"d", command, "a", "b"});
    ASSERT_FALSE(status.has_value()) << command;
    EXPECT_EQ(status.error().message(), "accepts at most 1 arg(s), received 2");
  }
  EXPECT_TRUE(pre_run_for_.empty());
  EXPECT_TRUE(exec_->Lines().empty());
}

// Repeated and comma-separated headers both reach the intercept; the
// interrupt ends it after the cleanup.
class InterceptHeaders : public DevCommandTest, public ::testing::WithParamInterface<Strings> {};

// The header arguments of the parameter are appended to a fixed command line, so both spellings
// must lead to the identical telepresence call.
TEST_P(InterceptHeaders, FlagsReachTelepresenceAndTheInterruptCleansUp) {
  Strings args = {"dev", "intercept", "api", "--port", "9090", "--namespace", "team-a", "--replace"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  auto status = Run(args);
  // Ctrl+C is how a held intercept ends: success once it is undone.
  EXPECT_TRUE(status) << status.error().message();

  // With no --remote-port the local port serves for both sides, so 9090 becomes 9090:9090. The
  // unset --mount turns into --mount=false, and each header gets its own --http-header whichever
  // way it was typed.
  const std::string intercept =
      "telepresence intercept api --port 9090:9090 --mount=false --http-header a=1 --http-header b=2 --replace";
  const auto lines = exec_->Lines();
  const auto at = std::find(lines.begin(), lines.end(), intercept);
  // Has to be an ASSERT: the cleanup check builds a range from at + 1, which is invalid when the
  // line was not found.
  ASSERT_NE(at, lines.end()) << Joined(lines);
  // The cleanup after the interrupt: leave, quit, then back to the original namespace.
  EXPECT_EQ(Strings(at + 1, lines.end()),
            (Strings{"telepresence leave api", "telepresence quit", "telepresence connect --namespace default"}));
  EXPECT_EQ(pre_run_for_, Strings{"intercept"});
}

INSTANTIATE_TEST_SUITE_P(Forms, InterceptHeaders,
                         ::testing::Values(Strings{"--header", "a=1", "--header", "b=2"}, Strings{"--header", "a=1,b=2"}),
                         [](const ::testing::TestParamInfo<Strings>& param) {
                           // The index follows the order of the Values list above, so reordering
                           // the list would swap the test names.
                           return param.index == 0 ? std::string("Repeated") : std::string("CommaSeparated");
                         });

// The context check is a real read-only query even in dry-run mode.
TEST_F(DevCommandTest, DryRunInterceptStillQueriesTheKubectlContext) {
  (void)Run({"dev", "intercept", "api", "--dry-run", "-v"});
  // Guards front(), which is undefined on an empty vector. The first request must carry both
  // flags, since --dry-run and the short -v were given.
  ASSERT_FALSE(settings_.empty());
  EXPECT_EQ(settings_.front(), (std::pair<bool, bool>{true, true}));
  const auto lines = exec_->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "kubectl config current-context"), lines.end()) << Joined(lines);
}

// Without --skip-bootstrap the loop reinstalls the charts: the development
// values are written, then the installation stops at once at an interrupt.
TEST_F(DevCommandTest, SkaffoldGoesThroughTheChartPhase) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("dev-command-test-" + std::to_string(::getpid()));
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "api");
  // The service directory lies beside the working directory, not under it, so it has to be found
  // from `work` through the parent.
  std::ofstream(dir / "api" / "skaffold.yaml") << "apiVersion: skaffold/v4beta6\n";
  const fs::path previous = fs::current_path();
  fs::current_path(dir / "work");
  // Answers the service choice with "api", the directory that was just given a skaffold.yaml.
  prompter_.Push({std::string("api")});
  // The context is cancelled before the command starts, yet the values file is still expected:
  // writing it does not depend on the context, while the installation does.
  cancel_();
  auto status = Run({"dev", "skaffold", "dev1", "--silent"});
  // The path is relative, so it must be checked before the working directory is restored.
  // Restoring and deleting come before the assertions because a failing ASSERT leaves the test at
  // once, and the current directory is shared by the whole process.
  const bool values_written = fs::exists("helm-values.yaml");
  fs::current_path(previous);
  fs::remove_all(dir);
  ASSERT_FALSE(status);
  EXPECT_TRUE(shared::IsInterrupted(status.error())) << status.error().message();
  EXPECT_TRUE(values_written);
  EXPECT_EQ(pre_run_for_, Strings{"skaffold"});
  EXPECT_TRUE(exec_->Lines().empty());
}

// The loop's chart phase ends the installation through its context: an
// interrupt is the user's, a passed limit reads as a cancellation (the loop
// then goes on to Skaffold); either way no program starts.
TEST_F(DevCommandTest, ChartInstallerStopsWithItsContext) {
  chart::WorkflowOptions workflow;
  // Hands back the same fake for any settings, so the final Lines() check sees whatever either
  // install would have started.
  workflow.NewExecutor = [this](bool, bool) { return exec_; };
  auto install = DevChartInstaller(workflow);
  dev::scaffold::ChartInstallRequest request;
  request.Args = {"dev1"};

  cancel_();
  auto interrupted = install(ctx_, request);
  ASSERT_FALSE(interrupted);
  EXPECT_TRUE(shared::IsInterrupted(interrupted.error())) << interrupted.error().message();

  // A limit of zero has already passed when install is called, so this context ends by its
  // deadline and not by an interrupt.
  auto [expired, release] = shared::WithTimeout(shared::Context::Background(), std::chrono::milliseconds(0));
  auto limited = install(expired, request);
  // Called only after install has returned, so the passed limit, and not this call, is what ended
  // the context.
  release();
  ASSERT_FALSE(limited);
  EXPECT_FALSE(shared::IsInterrupted(limited.error()));
  EXPECT_NE(limited.error().message().find("cancelled"), std::string::npos) << limited.error().message();
  EXPECT_TRUE(exec_->Lines().empty());
}

// No cluster to choose from in the interactive intercept: the message, then
// a failure for scripts; kubectl's context is never switched.
TEST_F(DevCommandTest, InteractiveInterceptWithoutClustersEndsWithStatusOne) {
  // Adds to the replies from Script(): an empty JSON array is a successful query that finds no
  // clusters.
  exec_->On("k3d cluster list --output json", FakeReply{0, "[]", ""});
  auto status = Run({"d", "intercept"});
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_NE(output_.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
            std::string::npos);
  const auto lines = exec_->Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "kubectl config use-context"), lines.end()) << Joined(lines);
  // rfind with position 0 can match only at the start of the line, so this is a prefix test: no
  // telepresence program of any kind was started.
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("telepresence", 0) == 0; }));
}

// Running the group without a subcommand still passes through the pre-run hook, and the hook sees
// the full name "dev" although the alias was typed.
TEST_F(DevCommandTest, GroupAloneShowsItsHelp) {
  EXPECT_TRUE(Run({"d"}));
  EXPECT_EQ(pre_run_for_, Strings{"dev"});
  EXPECT_TRUE(exec_->Lines().empty());
}

}  // namespace
}  // namespace nimbrel::cmd

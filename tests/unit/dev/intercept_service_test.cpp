/*
 * Runs StartIntercept against a fake executor and checks the commands, their order, the result and
 * the printed text. A run validates the request, checks kubectl's context and cluster, reads
 * Telepresence's namespace, switches it if needed, creates the intercept and holds it until
 * cancelled, then leaves, quits and reconnects to the old namespace. Cancelling the first context
 * stands for Ctrl+C; cleanup works from a second one that stays live. A test whose intercept
 * succeeds must cancel from within a scripted command, because the run would otherwise keep
 * waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dev/models/dev_errors.h"
#include "dev/services/intercept/intercept_service.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/temp_dir.h"
#include "unit/dev/dev_test_support.h"

namespace nimbrel::dev::intercept {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using testing::Reply;
using Lines = std::vector<std::string>;

// Written as the executor records it, with program and arguments joined by spaces, so the script
// given to bash has no quotes around it. jq -r prints the word null for an absent field, and that
// output is one of the unreadable namespaces tested below.
constexpr const char* kStatusPipeline = "bash -c telepresence status --output json | jq -r '.user_daemon.namespace'";

// Removes the real waiting time of the settle delay and leaves the other options as they were
// passed in.
InterceptOptions Fast(InterceptOptions options = {}) {
  options.SettleDelay = std::chrono::milliseconds(0);
  return options;
}

// Sets a cluster name and no Target. For "dev" the service is expected to derive the context
// k3d-dev by itself.
InterceptOptions ForCluster(std::string name) {
  InterceptOptions options;
  options.ClusterName = std::move(name);
  return options;
}

// A whole intercept of `service` that the user ends with Ctrl+C as soon as
// it is created. kubectl's context is "k3d-dev" and Telepresence sits in
// "default" unless `executor` already answers otherwise.
shared::Status InterceptUntilCtrlC(const std::shared_ptr<FakeExecutor>& executor, const std::string& service,
                                   InterceptFlags flags, InterceptOptions options = Fast()) {
  // Only this context is cancelled. The service gets a separate background context for cleanup, so
  // commands can still run after Ctrl+C.
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  // The answer registered first wins, so a caller has to script its own replies before this call
  // for them to replace these two.
  executor->On("kubectl config current-context", Reply(0, "k3d-dev\n"));
  executor->On("bash -c", Reply(0, "default\n"));
  // The executor keeps the handler and may outlive this call, so the cancel function is held by
  // shared ownership rather than as a local.
  auto cancel_once = std::make_shared<shared::CancelFunc>(std::move(cancel));
  // Cancelling inside the command means that the context is already done when the intercept
  // returns, and the wait that follows ends at once.
  executor->OnCall("telepresence intercept", [cancel_once](const auto&) {
    (*cancel_once)();
    return Reply();
  });
  return Service(executor, std::move(options)).StartIntercept(ctx, shared::Context::Background(), service, flags);
}

// Gives the form in which the executor lists its commands. Nothing is quoted, so a word with a
// blank in it looks like two.
std::string Joined(const Lines& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// False for an empty list, so a negative check also holds when no command ran at all.
bool AnyStartsWith(const Lines& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

// ---- validation ----

struct ValidationCase {
  // Becomes part of the test's name, so it has to be unique in its table and made of letters,
  // digits or underscores.
  std::string name;
  std::string service;
  InterceptFlags flags;
  std::string want_error;  // empty: valid
};

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// Validation has to come before the first command. A refused request leaves the executor's list
// empty, while an accepted one must get as far as the intercept itself.
TEST_P(ValidationTest, ChecksTheRequest) {
  const ValidationCase& c = GetParam();
  auto executor = std::make_shared<FakeExecutor>();
  testing::OutputCapture capture;
  auto result = InterceptUntilCtrlC(executor, c.service, c.flags);
  if (c.want_error.empty()) {
    EXPECT_TRUE(result) << result.error().message();
    EXPECT_TRUE(AnyStartsWith(executor->Lines(), "telepresence intercept " + c.service));
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "validation failed: " + c.want_error);
    EXPECT_TRUE(executor->Lines().empty());
  }
}

// Default flags changed by `change`.
template <class Change>
InterceptFlags With(Change change) {
  InterceptFlags flags;
  change(flags);
  return flags;
}

// Ports are tried on both sides of the limits: 65535 passes, 65536 and 0 do not. A header is split
// at its first equals sign, so "x-user=a=b" has the value "a=b". Words that start with a dash are
// refused as header key, service and namespace, where Telepresence could read them as options.
// Line breaks in a refused header are printed escaped, which keeps the message on one line.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidationTest,
    ::testing::Values(
        ValidationCase{"Defaults", "api", {}, ""},
        ValidationCase{"BlankName", "  \t", {}, "service name cannot be empty"},
        ValidationCase{"PortZero", "api", With([](auto& f) { f.Port = 0; }),
                       "invalid port: 0 (must be between 1-65535)"},
        ValidationCase{"PortTooHigh", "api", With([](auto& f) { f.Port = 65536; }),
                       "invalid port: 65536 (must be between 1-65535)"},
        ValidationCase{"PortEdges", "api", With([](auto& f) { f.Port = 65535; }), ""},
        ValidationCase{"HeaderWithoutEquals", "api", With([](auto& f) {
                         // The first header is valid, so the error shows that checking goes on
                         // past it and names the one that failed.
                         f.Header = {"a=1", "broken"};
                       }),
                       "invalid header format: broken (expected key=value)"},
        ValidationCase{"HeaderOptionLike", "api", With([](auto& f) { f.Header = {"--global=1"}; }),
                       "invalid header: \"--global=1\" (the key must be an HTTP header name)"},
        ValidationCase{"HeaderValueWithLineBreak", "api", With([](auto& f) { f.Header = {"x-user=a\r\nx-b: 1"}; }),
                       "invalid header: \"x-user=a\\r\\nx-b: 1\" (the value must not hold control characters)"},
        ValidationCase{"HeaderValueWithEquals", "api", With([](auto& f) { f.Header = {"x-user=a=b"}; }), ""},
        ValidationCase{"MissingEnvFile", "api", With([](auto& f) { f.EnvFile = "/nonexistent/dir/.env"; }),
                       "environment file not found: /nonexistent/dir/.env"},
        ValidationCase{"OptionLikeService",
                       "--help",
                       {},
                       "invalid service name \"--help\": must be 1-63 lower-case letters, digits or '-', "
                       "starting and ending with a letter or digit"},
        ValidationCase{"OptionLikeNamespace", "api", With([](auto& f) { f.Namespace = "-n"; }),
                       "invalid namespace \"-n\": must be 1-63 lower-case letters, digits or '-', "
                       "starting and ending with a letter or digit"},
        ValidationCase{"RemotePortName", "api", With([](auto& f) { f.RemotePortName = "http-alt"; }), ""},
        ValidationCase{"RemotePortNumber", "api", With([](auto& f) { f.RemotePortName = "8081"; }), ""},
        ValidationCase{"RemotePortJunk", "api", With([](auto& f) { f.RemotePortName = "80:90"; }),
                       "invalid remote port: \"80:90\" (expected a port name or number)"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(InterceptValidation, EmptyNamespaceIsDefault) {
  auto executor = std::make_shared<FakeExecutor>();
  // Telepresence has to start somewhere other than "default". If it were there already, no connect
  // would be sent and the test could not tell what the empty name became.
  executor->On("bash -c", Reply(0, "staging\n"));
  testing::OutputCapture capture;
  ASSERT_TRUE(InterceptUntilCtrlC(executor, "api", {}));
  EXPECT_TRUE(AnyStartsWith(executor->Lines(), "telepresence connect --namespace default"));
}

// ---- argument lists ----

struct ArgsCase {
  std::string name;
  InterceptFlags flags;
  // The arguments after the program name, in order; the test puts "telepresence" in front.
  Lines want;
};

// The rows name environment files by relative path, so each test works inside its own temporary
// directory. The working directory belongs to the whole process, so code running at the same time
// in another thread would see the change too.
class ArgumentsTest : public ::testing::TestWithParam<ArgsCase> {
 protected:
  // The environment files the flags name exist in the working directory.
  void SetUp() override {
    previous_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    // Validation refuses an environment file that does not exist, so both must be there before the
    // run. Each stream is a temporary, closed and flushed at the end of its statement.
    for (const char* name : {"svc.env", "-x.env"}) std::ofstream(dir_ / name) << "A=1\n";
  }
  // Runs before the members are destroyed, so dir_ is no longer the working directory when it goes
  // away.
  void TearDown() override { std::filesystem::current_path(previous_cwd_); }

  testing::TempDir dir_;
  std::filesystem::path previous_cwd_;
};

TEST_P(ArgumentsTest, BuildsTheInterceptArguments) {
  auto executor = std::make_shared<FakeExecutor>();
  testing::OutputCapture capture;
  InterceptFlags flags = GetParam().flags;
  // The same namespace that InterceptUntilCtrlC scripts for Telepresence, which keeps the run free
  // of a switch.
  flags.Namespace = "default";
  ASSERT_TRUE(InterceptUntilCtrlC(executor, "api", flags)) << capture.text();
  const Lines lines = executor->Lines();
  // The kubectl and status commands come first, so the intercept has to be searched for rather
  // than taken from a fixed position.
  const auto intercept = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.starts_with("telepresence intercept"); });
  ASSERT_NE(intercept, lines.end());
  // Comparing the whole line also catches an additional argument or a changed order.
  EXPECT_EQ(*intercept, "telepresence " + Joined(GetParam().want));
}

// Combines the flags that add arguments, so that one row fixes their order relative to each other.
InterceptFlags Full() {
  InterceptFlags flags;
  flags.Port = 3000;
  flags.EnvFile = "svc.env";
  flags.Global = true;
  flags.Header = {"x-dev=me", "x-b=2"};
  flags.Replace = true;
  flags.RemotePortName = "http";
  flags.Mount = "/tmp/volumes";  // accepted, never mounted
  return flags;
}

// The port pair is local:remote. The remote side is RemotePortName if given and the local port
// otherwise: port 3000 with "http" becomes 3000:http, the default 8080 becomes 8080:8080. "-x.env"
// is passed as "./-x.env", the same file in a form that cannot be read as an option. Each header
// gets its own --http-header, in the order given.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentsTest,
    ::testing::Values(ArgsCase{"PortOnBothSides", {}, {"intercept", "api", "--port", "8080:8080", "--mount=false"}},
                      ArgsCase{"RemotePortName",
                               With([](auto& f) { f.RemotePortName = "grpc"; }),
                               {"intercept", "api", "--port", "8080:grpc", "--mount=false"}},
                      ArgsCase{"EnvFileLookingLikeAnOption",
                               With([](auto& f) { f.EnvFile = "-x.env"; }),
                               {"intercept", "api", "--port", "8080:8080", "--mount=false", "--env-file", "./-x.env"}},
                      ArgsCase{"Everything",
                               Full(),
                               {"intercept", "api", "--port", "3000:http", "--mount=false", "--env-file", "svc.env",
                                "--global", "--http-header", "x-dev=me", "--http-header", "x-b=2", "--replace"}}),
    [](const auto& param_info) { return param_info.param.name; });

// ---- the whole run ----

class InterceptRunTest : public ::testing::Test {
 protected:
  // Telepresence's starting namespace is not scripted here, because it decides whether a run
  // switches and restores; the tests that get that far choose it themselves.
  InterceptRunTest() {
    auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
    ctx_ = ctx;
    cancel_ = std::move(cancel);
    executor_->On("kubectl config current-context", Reply(0, "k3d-dev\n"));
  }

  // The user presses Ctrl+C as soon as the intercept is created.
  void InterruptAfterIntercept() {
    executor_->OnCall("telepresence intercept", [this](const auto&) {
      cancel_();
      return Reply();
    });
  }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  shared::Context ctx_ = shared::Context::Background();
  shared::CancelFunc cancel_;
  // Has no cancel function, so it stays live after ctx_ has been cancelled.
  const shared::Context cleanup_ctx_ = shared::Context::Background();
  testing::OutputCapture capture_;
};

// Telepresence starts in staging and the intercept is wanted in apps. The first quit and connect
// make the switch. After Ctrl+C the intercept is left before Telepresence is quit, and the last
// connect goes back to staging.
TEST_F(InterceptRunTest, SwitchesNamespaceAndRestoresItOnInterrupt) {
  executor_->On("bash -c", Reply(0, "staging\n"));
  InterruptAfterIntercept();
  InterceptFlags flags;
  flags.Namespace = "apps";
  Service service(executor_, Fast());
  auto result = service.StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  // Ctrl+C is the held intercept's normal end: success after the cleanup.
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(executor_->Lines(),
            (Lines{"kubectl config current-context", "kubectl cluster-info", kStatusPipeline, "telepresence quit",
                   "telepresence connect --namespace apps", "telepresence intercept api --port 8080:8080 --mount=false",
                   "telepresence leave api", "telepresence quit", "telepresence connect --namespace staging"}));
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Intercepting api. Press Ctrl+C to stop..."), std::string::npos) << out;
  EXPECT_LT(out.find("Stopping intercept..."), out.find("Intercept stopped"));
}

// The empty namespace means "default", where Telepresence already is, so there is no quit or
// connect before the intercept and no connect after it. The closing leave and quit are still sent.
TEST_F(InterceptRunTest, AlreadyInTargetNamespaceNeitherSwitchesNorRestores) {
  executor_->On("bash -c", Reply(0, "default\n"));
  InterruptAfterIntercept();
  auto result = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", {});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(executor_->Lines(), (Lines{"kubectl config current-context", "kubectl cluster-info", kStatusPipeline,
                                       "telepresence intercept api --port 8080:8080 --mount=false",
                                       "telepresence leave api", "telepresence quit"}));
}

TEST_F(InterceptRunTest, UnreadableTelepresenceNamespaceCountsAsDefault) {
  // Nothing to switch to "default" and nothing to restore afterwards.
  for (const FakeReply& reply : {Reply(0, "null\n"), Reply(1, ""), Reply(0, "  "), Reply(0, "-x")}) {
    // A fresh executor for each reply, since the first registered answer would win in later rounds
    // and the recorded lines would add up. The replies stand for an absent field, a failed
    // command, blank output and a word that cannot be a namespace because it starts with a dash.
    auto executor = std::make_shared<FakeExecutor>();
    executor->On("bash -c", reply);
    ASSERT_TRUE(InterceptUntilCtrlC(executor, "api", {})) << reply.stdout_text;
    EXPECT_FALSE(AnyStartsWith(executor->Lines(), "telepresence connect")) << reply.stdout_text;
  }
}

// Leave, quit and reconnect all fail. The three warnings together show that a failed step does not
// stop the ones after it, and the result stays a success.
TEST_F(InterceptRunTest, CleanupFailuresAreWarningsAndEveryStepRuns) {
  executor_->On("bash -c", Reply(0, "staging"));
  InterruptAfterIntercept();
  executor_->On("telepresence leave", Reply(1));
  // Good for one use, after which the failing answer on the next line applies. The two have to be
  // registered in this order, or the switch itself would fail and no intercept would be created.
  executor_->On("telepresence quit", Reply(0), 1);  // the switch's quit
  executor_->On("telepresence quit", Reply(1));
  // The longer prefix fails only the way back; the earlier connect to apps still succeeds.
  executor_->On("telepresence connect --namespace staging", Reply(1));
  InterceptFlags flags;
  flags.Namespace = "apps";
  auto result = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  EXPECT_TRUE(result) << "cleanup failures are warnings only";
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Failed to leave intercept: "), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to quit telepresence: "), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to restore original namespace: "), std::string::npos) << out;
  EXPECT_NE(out.find("Intercept stopped"), std::string::npos);
}

// Records, per run, whether its context was already done and had a deadline.
class ContextRecorder : public FakeExecutor {
 public:
  shared::exec::Execution ExecuteWithOptions(const shared::Context& ctx,
                                             const shared::exec::ExecuteOptions& options) override {
    // Recorded before the command runs, because a scripted handler may cancel the context
    // meanwhile and the entry would then show the state afterwards.
    seen.push_back({testing::JoinCommandLine(options), ctx.done(), ctx.deadline().has_value()});
    return FakeExecutor::ExecuteWithOptions(ctx, options);
  }
  struct Seen {
    std::string line;
    bool done;
    bool has_deadline;
  };
  std::vector<Seen> seen;
};

TEST_F(InterceptRunTest, CleanupRunsUnderALimitedLiveContext) {
  auto executor = std::make_shared<ContextRecorder>();
  executor->On("kubectl config current-context", Reply(0, "k3d-dev"));
  executor->On("bash -c", Reply(0, "staging"));
  executor->OnCall("telepresence intercept", [this](const auto&) {
    cancel_();
    return Reply();
  });
  InterceptFlags flags;
  flags.Namespace = "apps";
  (void)Service(executor, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  // Cleanup after a switch is three commands: leave, quit and connect. This check also protects
  // the subtraction below, which would wrap around on an unsigned size smaller than 3.
  ASSERT_GE(executor->seen.size(), 3u);
  for (size_t i = executor->seen.size() - 3; i < executor->seen.size(); ++i) {
    // ctx_ has been cancelled by now, so a live context here must come from cleanup_ctx_. That one
    // has no deadline of its own, so the service has to add the limit that keeps a stuck command
    // from holding up the exit.
    EXPECT_FALSE(executor->seen[i].done) << executor->seen[i].line;
    EXPECT_TRUE(executor->seen[i].has_deadline) << executor->seen[i].line;
  }
  EXPECT_EQ(executor->seen.back().line, "telepresence connect --namespace staging");
}

// Ctrl+C arrives during the connect to apps, after the old session has been quit. No intercept
// exists, so there is no leave, but quit and the connect to staging are still needed to put things
// back. Unlike the end of a held intercept, this is returned as an interrupt.
TEST_F(InterceptRunTest, InterruptDuringSetupUndoesTheSwitch) {
  executor_->On("bash -c", Reply(0, "staging"));
  executor_->OnCall("telepresence connect --namespace apps", [this](const auto&) {
    cancel_();
    return Reply(-1);
  });
  InterceptFlags flags;
  flags.Namespace = "apps";
  auto result = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  EXPECT_TRUE(shared::IsInterrupted(result.error()));
  EXPECT_EQ(executor_->Lines(), (Lines{"kubectl config current-context", "kubectl cluster-info", kStatusPipeline,
                                       "telepresence quit", "telepresence connect --namespace apps",
                                       "telepresence quit", "telepresence connect --namespace staging"}));
}

// The cluster check is the last step before Telepresence is asked for its namespace. An interrupt
// here has changed nothing, so neither a quit nor a stopping message may follow.
TEST_F(InterceptRunTest, InterruptBeforeTelepresenceIsTouchedNeedsNoCleanup) {
  executor_->OnCall("kubectl cluster-info", [this](const auto&) {
    cancel_();
    return Reply(-1);
  });
  auto result = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", {});
  EXPECT_TRUE(shared::IsInterrupted(result.error()));
  EXPECT_EQ(executor_->Lines(), (Lines{"kubectl config current-context", "kubectl cluster-info"}));
  EXPECT_EQ(capture_.text().find("Stopping intercept"), std::string::npos);
}

// Nothing cancels ctx_ in this test: a failure before the intercept is held has to return by
// itself. The start of each message names the step that failed.
TEST_F(InterceptRunTest, FailuresBeforeTheInterceptAreReturned) {
  executor_->On("bash -c", Reply(0, "default"));
  executor_->On("telepresence intercept", Reply(1, "", "no such service"));
  auto created = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", {});
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().message().starts_with("failed to create intercept: ")) << created.error().message();

  // A new executor, because executor_ still has the failing intercept and the "default" run's
  // lines.
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config current-context", Reply(0, "k3d-dev"));
  executor->On("bash -c", Reply(0, "default"));
  // The prefix fits a connect back to the old namespace as well, yet the error returned must be
  // the one from the switch to apps.
  executor->On("telepresence connect", Reply(1));
  InterceptFlags flags;
  flags.Namespace = "apps";
  auto ensured = Service(executor, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  ASSERT_FALSE(ensured);
  EXPECT_TRUE(ensured.error().message().starts_with(
      "failed to ensure correct namespace: failed to connect to namespace apps: "))
      << ensured.error().message();
}

TEST_F(InterceptRunTest, InvalidRequestRunsNothing) {
  InterceptFlags flags;
  flags.Header = {"nokey"};
  auto result = Service(executor_, Fast()).StartIntercept(ctx_, cleanup_ctx_, "api", flags);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "validation failed: invalid header format: nokey (expected key=value)");
  // The error's type is checked besides its text, so that callers can tell a bad request from a
  // failed command without comparing messages.
  EXPECT_NE(shared::as<ErrInvalidIntercept>(result.error()), nullptr);
  EXPECT_TRUE(executor_->Lines().empty());
}

// ---- the kubectl context check ----

struct ContextCase {
  std::string name;
  // Answers "kubectl config current-context". White space around the name is not part of it, so a
  // blank line counts as no context.
  FakeReply current;
  // Answers "kubectl cluster-info". Rows that fail on the context leave it a success, so their
  // error can come only from the earlier step.
  FakeReply cluster_info;
  std::string want_error;    // empty: success
  std::string want_message;  // printed error message, if any
};

class ContextCheckTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextCheckTest, Decides) {
  const ContextCase& c = GetParam();
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl config current-context", c.current);
  executor->On("kubectl cluster-info", c.cluster_info);
  testing::OutputCapture capture;
  auto checked = InterceptUntilCtrlC(executor, "api", {});
  if (c.want_error.empty()) {
    EXPECT_TRUE(checked) << checked.error().message();
  } else {
    ASSERT_FALSE(checked);
    // Only the beginning is compared, because some rows give just the prefix that comes before the
    // failed command's own error.
    EXPECT_TRUE(checked.error().message().starts_with(c.want_error)) << checked.error().message();
  }
  if (!c.want_message.empty()) {
    EXPECT_NE(capture.text().find(c.want_message), std::string::npos) << capture.text();
  }
}

// "No context" has two forms: success with blank output, and status 1 with kubectl's message that
// none is set. That text is what separates the second form from "permission denied", which has the
// same exit status but is reported as a failure to get the context.
INSTANTIATE_TEST_SUITE_P(
    Table, ContextCheckTest,
    ::testing::Values(
        ContextCase{"Connected", Reply(0, "k3d-dev\n"), Reply(0), "", ""},
        ContextCase{"EmptyContext", Reply(0, " \n"), Reply(0), "no active kubectl context",
                    "No active kubectl context found."},
        ContextCase{"ContextNotSet", Reply(1, "", "error: current-context is not set"), Reply(0),
                    "no active kubectl context", "kubectl config use-context <context-name>"},
        ContextCase{"OtherFailure", Reply(1, "", "permission denied"), Reply(0), "failed to get kubectl context: ", ""},
        ContextCase{"Unreachable", Reply(0, "k3d-dev"), Reply(1), "cluster connection failed: ",
                    "Cannot connect to Kubernetes cluster 'k3d-dev'. Please check your cluster connection."}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ContextCheck, MissingKubectl) {
  // Replaces the run itself, so the replies that InterceptUntilCtrlC registers are not consulted.
  class Missing : public testing::FakeExecutor {
   public:
    shared::exec::Execution ExecuteWithOptions(const shared::Context&, const shared::exec::ExecuteOptions&) override {
      shared::exec::Execution out;
      out.result.ExitCode = -1;
      // A failing status together with exit code -1 stands for a program that could not be
      // started, as opposed to one that ran and returned an error.
      out.status = shared::Fail("exec: \"kubectl\": executable file not found in $PATH");
      return out;
    }
  };
  testing::OutputCapture capture;
  auto checked = InterceptUntilCtrlC(std::make_shared<Missing>(), "api", {});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "kubectl not available");
  EXPECT_NE(capture.text().find("kubectl not found. Please install kubectl to use intercept functionality."),
            std::string::npos);
}

TEST(ContextCheck, KnownClusterUsesItsContext) {
  auto executor = std::make_shared<FakeExecutor>();
  testing::OutputCapture capture;
  ASSERT_TRUE(InterceptUntilCtrlC(executor, "api", {}, Fast(ForCluster("dev"))));
  const Lines lines = executor->Lines();
  ASSERT_FALSE(lines.empty());
  // The name "dev" yields the context k3d-dev, which is passed to kubectl explicitly. With the
  // context known there is no reason to ask for the current one, so the cluster check comes first.
  EXPECT_EQ(lines.front(), "kubectl --context k3d-dev cluster-info");
  EXPECT_FALSE(AnyStartsWith(lines, "kubectl config"));
}

// A chosen kube context: no current context is read, kubectl and every
// `telepresence connect` name it, and Telepresence is connected afresh even
// in the right namespace (it may be connected to another cluster).
TEST_F(InterceptRunTest, AChosenContextIsNamedOnEveryConnection) {
  // The same namespace as the request, so the quit and connect expected before the intercept are
  // due to the chosen context alone.
  executor_->On("bash -c", Reply(0, "default\n"));
  InterruptAfterIntercept();
  InterceptOptions options = Fast();
  kube::Target target;
  // A context name here, not the namespace called "staging" in the tests above.
  target.Context = "staging";
  target.Local = false;
  options.Target = target;
  auto result = Service(executor_, options).StartIntercept(ctx_, cleanup_ctx_, "api", {});
  ASSERT_TRUE(result) << result.error().message();
  // No connect follows the last quit: Telepresence was found in "default", which is also the
  // target, so there is no other namespace to restore.
  EXPECT_EQ(executor_->Lines(),
            (Lines{"kubectl --context staging cluster-info", kStatusPipeline, "telepresence quit",
                   "telepresence connect --namespace default --context staging",
                   "telepresence intercept api --port 8080:8080 --mount=false", "telepresence leave api",
                   "telepresence quit"}));
}

}  // namespace
}  // namespace nimbrel::dev::intercept

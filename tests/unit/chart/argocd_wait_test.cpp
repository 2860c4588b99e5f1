/*
 * Tests the wait for applications from its start to each way it can end: all ready, the hour's
 * timeout, a passed deadline, or a cancellation. Most tests use the WaitTest fixture, in which a
 * FakeExecutor answers the listings as a function of virtual time, so an hour of polling passes
 * without real waiting. The usual schedule is an initial delay of 30 s, then a listing every 2 s,
 * with progress and diagnostics added in verbose mode. A few tests use real time, threads or a
 * real child process, because they check that a cancellation reaches work already under way.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/providers/argocd/progress_display.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "unit/chart/virtual_clock.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::Context;
using shared::Duration;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::VirtualClock;
using shared::exec::ExecuteOptions;

// The search moves on by one character after a match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

class WaitTest : public ::testing::Test {
 protected:
  // The terminal is shared by the whole process, so a test that switched it to interactive must
  // not leave it so for the next one.
  void TearDown() override { shared::ui::Terminal::Get().SetIsTerminal(false); }

  static ChartInstallConfig Config(bool verbose = false) {
    ChartInstallConfig config;
    // The wait derives the context k3d-dev from this name; listing_prefix_ is built for the same
    // context and would match no call otherwise.
    config.ClusterName = "dev";
    config.Verbose = verbose;
    return config;
  }
  // The listing prints `listing(seconds since the wait began)`.
  void Listing(std::function<std::string(double)> listing) {
    // The callback reads the clock at each call, so an answer can change as virtual time passes.
    executor_->OnCall(listing_prefix_, [this, listing = std::move(listing)](const auto&) {
      return FakeReply{0, listing(clock_.Seconds()), ""};
    });
  }
  size_t Listings() const {
    size_t count = 0;
    for (const auto& line : executor_->Lines()) count += line.rfind(listing_prefix_, 0) == 0 ? 1 : 0;
    return count;
  }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  VirtualClock clock_;
  // Built from executor_ and clock_, which have to be declared above it because members are
  // initialized in the order of declaration.
  Manager manager_ = NewManager(executor_, {}, clock_.Clock());
  OutputCapture output_;
  const std::string listing_prefix_ = testing::JoinCommandLine("kubectl", KubectlQueries("k3d-dev").ListApplications());
};

// A dry run succeeds without asking the cluster and without printing anything.
TEST_F(WaitTest, DryRunRunsNothing) {
  auto config = Config();
  config.DryRun = true;
  EXPECT_TRUE(manager_.WaitForApplications(Context::Background(), config));
  EXPECT_TRUE(executor_->Lines().empty());
  EXPECT_EQ(output_.text(), "");
}

// A context cancelled before the call is noticed before the first command. The message says
// "already cancelled", unlike the one for a cancellation during the wait.
TEST_F(WaitTest, AlreadyCancelledContextIsAnInterruption) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  cancel();
  auto waited = manager_.WaitForApplications(ctx, Config());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation already cancelled: context canceled");
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(shared::is(waited.error(), shared::ContextCanceled()));
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, InvalidClusterNameRunsNothing) {
  auto config = Config();
  // The name becomes part of the kubectl arguments, so one that looks like an option is refused
  // before any command is run.
  config.ClusterName = "--context=prod";
  auto waited = manager_.WaitForApplications(Context::Background(), config);
  ASSERT_FALSE(waited);
  EXPECT_NE(waited.error().message().find("invalid cluster name"), std::string::npos);
  EXPECT_TRUE(executor_->Lines().empty());
}

// With only 3 s or 8 s left until the deadline there is no time for a useful wait. It returns
// success at once, not an error, and runs no command.
TEST_F(WaitTest, NearDeadlineSkipsTheWait) {
  for (auto timeout : {std::chrono::seconds(3), std::chrono::seconds(8)}) {
    auto [ctx, cancel] = shared::WithTimeout(Context::Background(), timeout);
    EXPECT_TRUE(manager_.WaitForApplications(ctx, Config())) << timeout.count();
  }
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, FirstListingAllReadySucceedsAfterTheInitialDelay) {
  double listed_at = -1;
  Listing([&](double seconds) {
    listed_at = seconds;
    return std::string("api\tHealthy\tSynced\nweb\tHealthy\tSynced\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config()));
  EXPECT_EQ(Listings(), 1u);
  // Without verbose output no estimate is made: the listing is the only command.
  EXPECT_EQ(executor_->Lines().size(), 1u);
  EXPECT_DOUBLE_EQ(listed_at, 32.0);  // 30 s initial delay, then one poll interval
  EXPECT_NE(output_.text().find("All ArgoCD applications installed"), std::string::npos);
  // "ready (" belongs to the spinner's progress text, such as "1/2 ready (50%)", which only a
  // verbose wait shows.
  EXPECT_EQ(output_.text().find("ready ("), std::string::npos);
}

// Waking on every 10 ms tick only to find nothing due costs real CPU over a
// wait of minutes; the ticks between the events are slept through.
TEST_F(WaitTest, WakesOnlyWhenSomethingIsDue) {
  Listing([](double seconds) {
    // At exactly 40 s the application is ready, so the fifth listing is the last.
    return std::string(seconds < 40 ? "api\tProgressing\tSynced\n" : "api\tHealthy\tSynced\n");
  });
  int sleeps = 0;
  WaitClock counting = clock_.Clock();
  // Replaces Sleep in a copy of the clock and passes the call on to a second copy; calling
  // counting.Sleep here would call this lambda again. Both copies advance the same clock_, so the
  // listings see the time that was slept.
  counting.Sleep = [&sleeps, virtual_clock = clock_.Clock()](const Context& ctx, Duration d) {
    ++sleeps;
    return virtual_clock.Sleep(ctx, d);
  };
  ASSERT_TRUE(NewManager(executor_, {}, counting).WaitForApplications(Context::Background(), Config()));
  EXPECT_EQ(Listings(), 5u);  // at 32, 34, 36, 38 and 40 s
  EXPECT_EQ(sleeps, 6);       // the initial delay, then once per listing
}

TEST_F(WaitTest, NothingListedEndsOnlyByTheHourTimeout) {
  // An empty listing is never all ready, so polling goes on until the time is up.
  Listing([](double) { return std::string(); });
  auto waited = manager_.WaitForApplications(Context::Background(), Config());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "timeout waiting for ArgoCD applications after 1h0m0s");
  EXPECT_FALSE(shared::IsInterrupted(waited.error()));
  EXPECT_NE(output_.text().find("Timeout after 1h0m0s"), std::string::npos);
  // The first listing comes 2 s into polling and the last at 3600 s: 3600 / 2 = 1800.
  EXPECT_EQ(Listings(), 1800u);  // one every 2 seconds for the hour
}

// When the wait ends without success, the applications that are not ready
// are shown with their reasons, after the wait's own lines.
TEST_F(WaitTest, TimeoutShowsTheApplicationsNotReadyWithTheirReasons) {
  Listing([](double) { return std::string("api\tHealthy\tSynced\nweb\tDegraded\tOutOfSync\n"); });
  const std::string states = testing::JoinCommandLine("kubectl", KubectlQueries("k3d-dev").ApplicationStates());
  // After the timeout the states are fetched again as JSON, because the listing carries only name,
  // health and sync, not the conditions and resources that hold the reasons.
  executor_->On(states, FakeReply{0, R"({"items": [
      {"metadata": {"name": "api"}, "status": {"health": {"status": "Healthy"}, "sync": {"status": "Synced"}}},
      {"metadata": {"name": "web"}, "status": {"health": {"status": "Degraded"}, "sync": {"status": "OutOfSync"},
       "conditions": [{"type": "ComparisonError", "message": "repository not accessible"}],
       "resources": [{"kind": "Deployment", "namespace": "web", "name": "frontend",
                      "health": {"status": "Degraded", "message": "progress deadline exceeded"}}]}}]})"});
  // The event's involvedObject is the same Deployment that web lists among its resources.
  executor_->On(testing::JoinCommandLine("kubectl", KubectlQueries("k3d-dev").WarningEvents()),
                FakeReply{0, R"({"items": [{"type": "Warning", "reason": "FailedPull", "message": "image not found",
                    "lastTimestamp": "2024-01-01T00:00:00Z",
                    "involvedObject": {"kind": "Deployment", "namespace": "web", "name": "frontend"}}]})"});

  auto waited = manager_.WaitForApplications(Context::Background(), Config());

  ASSERT_FALSE(waited);
  const std::string out = output_.text();
  const auto timeout_line = out.find("Timeout after 1h0m0s");
  const auto table = out.find("ArgoCD applications not ready (1):");
  ASSERT_NE(timeout_line, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  // Both texts have been found by now, so the comparison is between real positions and not npos.
  EXPECT_LT(timeout_line, table);
  EXPECT_NE(out.find("web: Degraded, OutOfSync"), std::string::npos) << out;
  EXPECT_NE(out.find("condition ComparisonError: repository not accessible"), std::string::npos) << out;
  EXPECT_NE(out.find("Deployment web/frontend: Degraded - progress deadline exceeded"), std::string::npos) << out;
  EXPECT_NE(out.find("FailedPull: image not found"), std::string::npos) << out;
  // api is ready and must not get an entry of its own among the applications with problems.
  EXPECT_EQ(out.find("api:"), std::string::npos) << out;
}

TEST_F(WaitTest, InterruptionShowsTheLastListingAndRunsNothingMore) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  int listings = 0;
  // cancel is a structured binding; the init-capture also works where bindings cannot be captured
  // by name.
  executor_->OnCall(listing_prefix_, [&listings, &cancel = cancel](const auto&) {
    // Cancels during the second listing, which still delivers its answer.
    if (++listings == 2) cancel();
    return FakeReply{0, "api\tHealthy\tSynced\nweb\tProgressing\tOutOfSync\n", ""};
  });

  auto waited = manager_.WaitForApplications(ctx, Config());

  ASSERT_FALSE(waited);
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  // Unlike a timeout, an interruption does not fetch states or events: each recorded command is a
  // listing, and the table is built from the last one.
  for (const auto& line : executor_->Lines()) EXPECT_EQ(line.rfind(listing_prefix_, 0), 0u) << line;
  const std::string out = output_.text();
  EXPECT_NE(out.find("ArgoCD applications not ready (1):"), std::string::npos) << out;
  // The line breaks on both sides pin down a whole table row: name, health and sync in padded
  // columns.
  EXPECT_NE(out.find("\nweb          Progressing   OutOfSync\n"), std::string::npos) << out;
}

TEST_F(WaitTest, FailedListingIsEmptyAndPollingGoesOn) {
  // The trailing 1 limits a reply to one call. The first listing hangs, the second fails, and the
  // third gets the answer registered below, which makes three listings.
  executor_->On(listing_prefix_, FakeReply{.hangs = true}, 1);
  executor_->On(listing_prefix_, FakeReply{1, "", "boom"}, 1);
  Listing([](double) { return std::string("api\tHealthy\tSynced\n"); });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  EXPECT_EQ(Listings(), 3u);
  // A listing asks the API server: it has the cluster's limit.
  EXPECT_NE(output_.text().find("kubectl jsonpath failed: kubectl did not answer within 1m0s"), std::string::npos);
  EXPECT_NE(output_.text().find("kubectl jsonpath failed: command failed: kubectl --context k3d-dev"),
            std::string::npos);
}

TEST_F(WaitTest, VerboseProgressEveryTenSeconds) {
  Listing([](double seconds) {
    // Ready from 12 s of polling on. The progress block at 10 s therefore still sees the mixed
    // state, and the wait ends before a second block is due at 20 s.
    if (seconds >= 30 + 12) return std::string("a1\tHealthy\tSynced\na2\tHealthy\tSynced\n");
    // a1 is ready, a2 is healthy but out of sync, and seven more are progressing. That leaves
    // eight not ready, just few enough for the line to name them all without a count.
    std::string out = "a1\tHealthy\tSynced\na2\tHealthy\tOutOfSync\n";
    for (int i = 3; i <= 9; ++i) out += fmt::format("a{}\tProgressing\tSynced\n", i);
    return out;
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  const std::string& text = output_.text();
  EXPECT_NE(text.find("Starting ArgoCD application synchronization..."), std::string::npos);
  EXPECT_NE(text.find("Detected 9 ArgoCD applications to synchronize"), std::string::npos);
  EXPECT_EQ(Count(text, "ArgoCD Sync Progress:"), 1u);
  EXPECT_NE(text.find("ArgoCD Sync Progress: 1/9 applications ready (10s elapsed)"), std::string::npos);
  EXPECT_NE(text.find("Still waiting for: [a2 (Sync: OutOfSync) a3 (Health: Progressing)"), std::string::npos);
  // This list goes by health alone, so a2 appears here and among those still waited for.
  EXPECT_NE(text.find("Recently completed: [a1 a2]"), std::string::npos);
  EXPECT_NE(text.find("Could not determine total expected applications upfront"), std::string::npos);
  // The stuck diagnostics wait for the seventh minute.
  EXPECT_EQ(text.find("=== DEBUG"), std::string::npos);
}

TEST_F(WaitTest, StuckDiagnosticsAfterSevenMinutesEveryFiveMinutes) {
  Listing([](double seconds) {
    // Stays stuck past the run at 900 s, then recovers well before the next one at 1200 s.
    if (seconds > 30 + 905) return std::string("api\tHealthy\tSynced\ndb\tHealthy\tSynced\n");
    return std::string("api\tDegraded\tOutOfSync\ndb\tMissing\tOutOfSync\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  const std::string& text = output_.text();
  // At 600 s and 900 s; never at 300 s.
  EXPECT_EQ(Count(text, "=== DEBUG: Found 1 stuck application(s) ==="), 2u);
  // The namespace query has no reply registered, so each of the two runs ends for api with this
  // line.
  EXPECT_EQ(Count(text, "Could not get namespace for api"), 2u);
  // db is Missing, which does not count as stuck, and so gets no section.
  EXPECT_EQ(text.find("--- db"), std::string::npos);
}

// A verbose wait over the full hour with an application that never gets
// well, every listing and diagnostics run taking GetParam() of virtual time:
// the progress blocks and the stuck diagnostics keep their times, counted
// from the start of polling, however long the runs take. (The estimate, made
// once at the start, answers at once here.)
class WaitScheduleTest : public WaitTest, public ::testing::WithParamInterface<Duration> {};

TEST_P(WaitScheduleTest, KeepsItsTimesOverTheHour) {
  const KubectlQueries queries("k3d-dev");
  // The namespace query is where a diagnostics run spends its time here; the empty answer ends the
  // run for api without further queries.
  executor_->OnCall(testing::JoinCommandLine("kubectl", queries.TargetNamespace("api")), [this](const ExecuteOptions&) {
    clock_.Advance(GetParam());
    return FakeReply{};
  });
  executor_->OnCall(listing_prefix_, [this](const ExecuteOptions&) {
    clock_.Advance(GetParam());
    return FakeReply{0, "api\tDegraded\tOutOfSync\nweb\tHealthy\tSynced\n", ""};
  });
  std::vector<double> progress;     // seconds of polling when each block came
  std::vector<double> diagnostics;
  auto& terminal = shared::ui::Terminal::Get();
  // The sink refers to local vectors, so the previous one is put back right after the wait, before
  // an ASSERT can leave the test.
  const auto previous = terminal.SetSink([&](std::string_view text) {
    // Takes off the 30 s initial delay to get seconds of polling.
    const double at = clock_.Seconds() - 30;
    if (text.find("ArgoCD Sync Progress:") != std::string_view::npos) progress.push_back(at);
    if (text.find("=== DEBUG: Found 1 stuck") != std::string_view::npos) diagnostics.push_back(at);
  });
  auto waited = manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true));
  terminal.SetSink(previous);

  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "timeout waiting for ArgoCD applications after 1h0m0s");
  constexpr double kPoll = 2;
  constexpr double kPeriod = 10;
  ASSERT_FALSE(progress.empty());
  EXPECT_LE(progress.front(), kPeriod + kPoll);
  // Ends up as the longest stretch without a progress block, counting the one before the first
  // block. It may be one period plus one poll, 12 s.
  double silent = progress.front();
  for (size_t i = 1; i < progress.size(); ++i) silent = std::max(silent, progress[i] - progress[i - 1]);
  EXPECT_LE(silent, kPeriod + kPoll);
  // The blocks have to go on to the end: the last one comes no earlier than 3588 s.
  EXPECT_GE(progress.back(), 3600 - kPeriod - kPoll);
  // At 600 s, then every 300 s up to the hour, each within one poll; the
  // one due at the very hour may come after the time-out, which ends the wait.
  EXPECT_GE(diagnostics.size(), 10u);
  // 600 + 300 * i reaches 3600 at i = 10, which makes eleven runs, or ten if the timeout comes
  // before the last.
  EXPECT_LE(diagnostics.size(), 11u);
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    // Each run is compared with its own fixed time, so a delay that adds up from run to run would
    // show: the third is due at 1200 s, give or take 2 s.
    EXPECT_NEAR(diagnostics[i], 600.0 + 300.0 * static_cast<double>(i), kPoll) << i;
  }
}

// The call times go from none at all to 3.7 s, which is longer than the poll interval of 2 s. The
// test name turns nanoseconds into milliseconds: 350000000 / 1000000 gives "350ms".
INSTANTIATE_TEST_SUITE_P(CallTimes, WaitScheduleTest,
                         ::testing::Values(Duration::zero(), std::chrono::milliseconds(350),
                                           std::chrono::milliseconds(1500), std::chrono::milliseconds(3700)),
                         [](const auto& param_info) { return fmt::format("{}ms", param_info.param.count() / 1000000); });

// A kubectl that prints more than a listing may hold fails the listing; the
// wait goes on and says so in verbose mode.
TEST_F(WaitTest, OversizedListingIsRefused) {
  executor_->OnCall(listing_prefix_, [this](const ExecuteOptions& options) {
    // 64 << 20 is 67108864 bytes, the number in the error message checked below.
    EXPECT_EQ(options.OutputLimit, size_t{64} << 20);
    const bool huge = clock_.Seconds() < 33;  // the first listing only
    // One byte over the limit is the smallest output that has to be refused. The second listing,
    // at 34 s, is normal and ends the wait.
    return FakeReply{0, huge ? std::string(options.OutputLimit + 1, 'x') : "api\tHealthy\tSynced\n", ""};
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  EXPECT_EQ(Listings(), 2u);
  EXPECT_NE(output_.text().find("kubectl jsonpath failed: command failed: kubectl --context k3d-dev"),
            std::string::npos);
  EXPECT_NE(output_.text().find("output larger than 67108864 bytes"), std::string::npos);
  // Covers the commands of the estimate too, not just the listings.
  for (const auto& call : executor_->Calls()) EXPECT_EQ(call.OutputLimit, size_t{64} << 20) << call.Command;
}

// Tiny lines fit many applications in a few megabytes; beyond a million the
// listing is ignored instead of held.
TEST_F(WaitTest, ListingOfTooManyApplicationsIsIgnored) {
  std::string crowded;
  // The <= adds one line more than allowed. At 6 bytes a line the text is about 6 MB, far below
  // the output limit, so it is the number of applications that gets the listing ignored.
  for (size_t i = 0; i <= kMaxListedApplications; ++i) crowded += "a\tb\tc\n";
  Listing([&crowded](double seconds) { return seconds < 33 ? crowded : std::string("api\tHealthy\tSynced\n"); });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  EXPECT_EQ(Listings(), 2u);
  EXPECT_NE(output_.text().find("kubectl listed more than 1000000 applications: listing ignored"), std::string::npos);
  // The ignored listing must not have set the number of detected applications either.
  EXPECT_EQ(output_.text().find("Detected 1000001"), std::string::npos);
}

// A status that reads Healthy and Synced only once its control characters
// are gone is not ready; what is shown is cleaned and cut.
TEST_F(WaitTest, DecidesOnStatusesAsPrintedAndShowsThemCleaned) {
  const std::string long_name(1 << 20, 'n');
  Listing([&long_name](double seconds) {
    // The listings at 32 to 40 s, five of them, show the altered statuses; the sixth, at 42 s, is
    // the first with clean ones.
    if (seconds >= 30 + 12) return std::string("api\tHealthy\tSynced\n");
    return "api\tHeal\athy\tSyn\x1b" "ced\n" + long_name + "\tProgressing\tSynced\n";
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/true)));
  EXPECT_EQ(Listings(), 6u);  // not done before the listing at 12 s
  const std::string& text = output_.text();
  // api is shown as Healthy/Synced and yet listed as waiting: the control characters are gone from
  // the text but were there for the decision. The long name is cut to the shown width with an
  // ellipsis.
  EXPECT_NE(text.find("Still waiting for: [api (Healthy/Synced) " + std::string(kShownColumns - 1, 'n') + "… ("),
            std::string::npos);
  EXPECT_EQ(text.find('\a'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  // The name alone has 1048576 characters, so a single place that printed it uncut would break
  // this bound.
  EXPECT_LT(text.size(), 10000u);
}

TEST_F(WaitTest, SpinnerTextFollowsProgressOnlyInVerboseMode) {
  // The spinner draws only on a terminal; without this its text would be absent in both halves of
  // the test.
  shared::ui::Terminal::Get().SetIsTerminal(true);
  Listing([](double seconds) {
    return std::string(seconds < 35 ? "api\tHealthy\tSynced\nweb\tProgressing\tSynced\n"
                                    : "api\tHealthy\tSynced\nweb\tHealthy\tSynced\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Config(/*verbose=*/false)));
  EXPECT_EQ(output_.text().find("ready ("), std::string::npos);

  output_.clear();
  // The second wait needs a clock of its own: clock_ already stands past 35 s, where the first
  // listing would find everything ready and no progress text would appear.
  VirtualClock clock;
  auto executor = std::make_shared<FakeExecutor>();
  executor->OnCall(listing_prefix_, [&clock](const auto&) {
    return FakeReply{0,
                     clock.Seconds() < 35 ? "api\tHealthy\tSynced\nweb\tProgressing\tSynced\n"
                                          : "api\tHealthy\tSynced\nweb\tHealthy\tSynced\n",
                     ""};
  });
  ASSERT_TRUE(NewManager(executor, {}, clock.Clock()).WaitForApplications(Context::Background(), Config(true)));
  // The first listing, 2 s into polling, has one of two applications ready, hence 50%.
  EXPECT_NE(output_.text().find("Installing ArgoCD applications... 1/2 ready (50%) [2s]"), std::string::npos);
}

TEST_F(WaitTest, SilentModeShowsTheInfoLineAndNoSpinner) {
  // With a terminal present, a missing spinner can only be due to the silent settings.
  shared::ui::Terminal::Get().SetIsTerminal(true);
  Listing([](double) { return std::string("api\tHealthy\tSynced\n"); });
  for (const bool non_interactive : {false, true}) {
    output_.clear();
    auto config = Config();
    // The settings of a non-interactive run are silent; either switch does.
    config.Silent = !non_interactive;
    // Exactly one of the two switches is on in each round: Silent in the first, NonInteractive in
    // the second.
    config.NonInteractive = non_interactive;
    ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), config));
    EXPECT_NE(output_.text().find("Installing ArgoCD applications..."), std::string::npos);
    EXPECT_EQ(output_.text().find("\r"), std::string::npos);  // no spinner frame was drawn
  }
}

TEST_F(WaitTest, CancellationDuringAListingFromAnotherThread) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  // The two promises fix the order between the threads: the listing starts, the other thread
  // cancels, and only then does the listing return.
  std::promise<void> listing_started;
  std::promise<void> cancelled;
  executor_->OnCall(listing_prefix_, [&](const auto&) {
    // May be set only once, as a second call would throw; the test counts on the wait making no
    // further listing after the cancellation.
    listing_started.set_value();
    // A kubectl that hangs until it is killed, which the executor does once
    // the cancellation has reached the wait's own context.
    cancelled.get_future().wait();
    return FakeReply{-1, "", ""};
  });
  std::thread interrupter([&listing_started, &cancelled, &cancel = cancel] {
    listing_started.get_future().wait();
    cancel();
    cancelled.set_value();
  });
  auto waited = manager_.WaitForApplications(ctx, Config());
  // Joined before the first ASSERT, because leaving the test with a thread still joinable would
  // terminate the program.
  interrupter.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation cancelled: context canceled");
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_EQ(Listings(), 1u);
  // The killed listing must not be taken for success.
  EXPECT_EQ(output_.text().find("All ArgoCD applications installed"), std::string::npos);
}

TEST_F(WaitTest, CancellationDuringTheInitialDelay) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  std::thread interrupter([&cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  // Uses the default clock, so the initial delay is real. The test is quick only because the
  // cancellation, 50 ms in, breaks off the sleep; no listing has been made by then.
  auto waited = NewManager(executor_).WaitForApplications(ctx, Config());
  interrupter.join();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, PassedDeadlineIsAFailureNotAnInterruption) {
  // Margins shrunk with the deadline: it passes during the initial delay.
  auto [ctx, cancel] = shared::WithTimeout(Context::Background(), std::chrono::milliseconds(300));
  // With the default margins, 300 ms to the deadline would skip the wait and return success.
  // Margins of 100 and 200 ms are both shorter than that, so the wait starts and runs into the
  // deadline.
  WaitTimings timings;
  timings.FirstDeadlineMargin = std::chrono::milliseconds(100);
  timings.SecondDeadlineMargin = std::chrono::milliseconds(200);
  auto waited = NewManager(executor_, timings).WaitForApplications(ctx, Config());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation cancelled: context deadline exceeded");
  // Only a cancellation counts as an interruption; a deadline that passes is reported as an
  // ordinary failure.
  EXPECT_FALSE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(shared::is(waited.error(), shared::DeadlineExceeded()));
}

TEST(ProgressDisplayTest, EndOfTheWaitStopsTheSpinnerExactlyOnce) {
  shared::ui::Terminal::Get().SetIsTerminal(true);
  OutputCapture output;
  // A stopped spinner leaves its line on screen: the only line end it writes.
  const auto stops = [&output] { return Count(output.text(), "\n"); };
  {
    // The inner block makes the display's destructor run before the last count, so that it is
    // covered by "exactly once" as well.
    auto [ctx, cancel] = shared::WithCancel(Context::Background());
    ProgressDisplay display(ctx, /*silent=*/false);
    cancel();
    // The spinner is stopped in the background after the cancellation, so the test polls for it,
    // for up to 5 s.
    for (int i = 0; i < 500 && stops() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stops(), 1u);
    // The display has already ended: these three calls must neither print their text nor end the
    // line a second time.
    display.Fail("late failure");
    display.SetText("late text");
    display.Stop();
  }
  // This test has no fixture whose TearDown would reset the terminal.
  shared::ui::Terminal::Get().SetIsTerminal(false);
  EXPECT_EQ(stops(), 1u);
  EXPECT_EQ(output.text().find("late"), std::string::npos);
}

// A real kubectl run that hangs: the cancellation must end it, not leave it behind.
TEST(WaitProcessTest, CancellationEndsTheRunningKubectl) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X characters, so it needs a string it can change; dir
  // is built from it only afterwards.
  std::string dir_template = (fs::temp_directory_path() / "nimbrel-wait-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  const fs::path dir(dir_template);
  const fs::path pid_file = dir / "pid";
  {
    // The block around the stream closes the script before it is run; a file still open for
    // writing may fail to execute.
    std::ofstream script(dir / "kubectl");
    // The shell writes its own process id, and exec then replaces it with sleep under the same id.
    // The id in the file is thus that of the process that hangs.
    script << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 60\n";
  }
  fs::permissions(dir / "kubectl", fs::perms::owner_all);
  // PATH may be unset, and building a string from a null pointer is undefined. The directory is
  // put in front, so that this kubectl is found before an installed one.
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  OutputCapture output;
  // Only the wait's delays are virtual; the kubectl process runs in real time.
  VirtualClock clock;
  ChartInstallConfig config;
  config.ClusterName = "dev";
  config.Silent = true;
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  std::thread interrupter([&, &cancel = cancel] {
    // Gives the process up to 10 s to start. The file exists as soon as the shell opens it, so the
    // extra 50 ms leaves time for the id to be written.
    for (int i = 0; i < 1000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  auto waited =
      NewManager(shared::exec::NewRealCommandExecutor(false, false), {}, clock.Clock()).WaitForApplications(ctx, config);
  // The thread is joined before the asserts below can leave the test.
  interrupter.join();
  ::setenv("PATH", old_path.c_str(), 1);

  ASSERT_FALSE(waited);
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  std::ifstream pid_in(pid_file);
  pid_t pid = 0;
  ASSERT_TRUE(pid_in >> pid);
  // Signal 0 sends nothing and only checks that the process exists. ESRCH means there is no such
  // process, not even a zombie: it was ended and also waited for. A process that exists but may
  // not be signalled would give EPERM.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbrel::chart::argocd

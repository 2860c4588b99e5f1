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

#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/manager.h"
#include "chart/providers/argocd/progress_display.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::Context;
using shared::Duration;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;

// Time that passes only when the wait sleeps, so an hour of polling takes
// milliseconds.
class VirtualClock {
 public:
  WaitClock Clock() {
    return WaitClock{[this] { return shared::Clock::time_point(Now()); },
                     [this](const Context& ctx, Duration d) {
                       if (ctx.done()) return false;
                       now_ += d.count();
                       return !ctx.done();
                     }};
  }
  [[nodiscard]] shared::Clock::duration Now() const {
    return std::chrono::duration_cast<shared::Clock::duration>(std::chrono::nanoseconds(now_.load()));
  }
  [[nodiscard]] double Seconds() const { return static_cast<double>(now_.load()) / 1e9; }

 private:
  std::atomic<std::int64_t> now_{0};
};

std::string Line(const std::string& program, const std::vector<std::string>& args) {
  return testing::JoinCommandLine({program, args, {}, {}, Duration{0}});
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

class WaitTest : public ::testing::Test {
 protected:
  void TearDown() override { shared::ui::Terminal::Get().SetIsTerminal(false); }

  WaitOptions Options(bool verbose = false) {
    WaitOptions options;
    options.ClusterName = "dev";
    options.Verbose = verbose;
    options.Clock = clock_.Clock();
    return options;
  }
  // The listing prints `listing(seconds since the wait began)`.
  void Listing(std::function<std::string(double)> listing) {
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
  Manager manager_ = NewManager(executor_);
  VirtualClock clock_;
  OutputCapture output_;
  const std::string listing_prefix_ = Line("kubectl", KubectlQueries("k3d-dev").ListApplications());
};

TEST_F(WaitTest, DryRunRunsNothing) {
  auto options = Options();
  options.DryRun = true;
  EXPECT_TRUE(manager_.WaitForApplications(Context::Background(), options));
  EXPECT_TRUE(executor_->Lines().empty());
  EXPECT_EQ(output_.text(), "");
}

TEST_F(WaitTest, AlreadyCancelledContextIsAnInterruption) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  cancel();
  auto waited = manager_.WaitForApplications(ctx, Options());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation already cancelled: context canceled");
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(shared::is(waited.error(), shared::ContextCanceled()));
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, InvalidClusterNameRunsNothing) {
  auto options = Options();
  options.ClusterName = "--context=prod";
  auto waited = manager_.WaitForApplications(Context::Background(), options);
  ASSERT_FALSE(waited);
  EXPECT_NE(waited.error().message().find("invalid cluster name"), std::string::npos);
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, NearDeadlineSkipsTheWait) {
  for (auto timeout : {std::chrono::seconds(3), std::chrono::seconds(8)}) {
    auto [ctx, cancel] = shared::WithTimeout(Context::Background(), timeout);
    EXPECT_TRUE(manager_.WaitForApplications(ctx, Options())) << timeout.count();
  }
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, FirstListingAllReadySucceedsAfterTheInitialDelay) {
  double listed_at = -1;
  Listing([&](double seconds) {
    listed_at = seconds;
    return std::string("api\tHealthy\tSynced\nweb\tHealthy\tSynced\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Options()));
  EXPECT_EQ(Listings(), 1u);
  // Without verbose output no estimate is made: the listing is the only command.
  EXPECT_EQ(executor_->Lines().size(), 1u);
  EXPECT_DOUBLE_EQ(listed_at, 32.0);  // 30 s initial delay, then one poll interval
  EXPECT_NE(output_.text().find("All ArgoCD applications installed"), std::string::npos);
  EXPECT_EQ(output_.text().find("ready ("), std::string::npos);
}

// Waking on every 10 ms tick only to find nothing due costs real CPU over a
// wait of minutes; the ticks between the events are slept through.
TEST_F(WaitTest, WakesOnlyWhenSomethingIsDue) {
  Listing([](double seconds) {
    return std::string(seconds < 40 ? "api\tProgressing\tSynced\n" : "api\tHealthy\tSynced\n");
  });
  int sleeps = 0;
  auto options = Options();
  const WaitClock virtual_clock = options.Clock;
  options.Clock.Sleep = [&sleeps, virtual_clock](const Context& ctx, Duration d) {
    ++sleeps;
    return virtual_clock.Sleep(ctx, d);
  };
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), options));
  EXPECT_EQ(Listings(), 5u);  // at 32, 34, 36, 38 and 40 s
  EXPECT_EQ(sleeps, 6);       // the initial delay, then once per listing
}

TEST_F(WaitTest, NothingListedEndsOnlyByTheHourTimeout) {
  Listing([](double) { return std::string(); });
  auto waited = manager_.WaitForApplications(Context::Background(), Options());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "timeout waiting for ArgoCD applications after 1h0m0s");
  EXPECT_FALSE(shared::IsInterrupted(waited.error()));
  EXPECT_NE(output_.text().find("Timeout after 1h0m0s"), std::string::npos);
  EXPECT_EQ(Listings(), 1800u);  // one every 2 seconds for the hour
}

TEST_F(WaitTest, FailedListingIsEmptyAndPollingGoesOn) {
  executor_->On(listing_prefix_, FakeReply{1, "", "boom"}, 1);
  Listing([](double) { return std::string("api\tHealthy\tSynced\n"); });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Options(/*verbose=*/true)));
  EXPECT_EQ(Listings(), 2u);
  EXPECT_NE(output_.text().find("kubectl jsonpath failed: command failed: kubectl --context k3d-dev"),
            std::string::npos);
}

TEST_F(WaitTest, VerboseProgressEveryTenSeconds) {
  Listing([](double seconds) {
    if (seconds >= 30 + 12) return std::string("a1\tHealthy\tSynced\na2\tHealthy\tSynced\n");
    std::string out = "a1\tHealthy\tSynced\na2\tHealthy\tOutOfSync\n";
    for (int i = 3; i <= 9; ++i) out += fmt::format("a{}\tProgressing\tSynced\n", i);
    return out;
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Options(/*verbose=*/true)));
  const std::string& text = output_.text();
  EXPECT_NE(text.find("Starting ArgoCD application synchronization..."), std::string::npos);
  EXPECT_NE(text.find("Detected 9 ArgoCD applications to synchronize"), std::string::npos);
  EXPECT_EQ(Count(text, "ArgoCD Sync Progress:"), 1u);
  EXPECT_NE(text.find("ArgoCD Sync Progress: 1/9 applications ready (10s elapsed)"), std::string::npos);
  EXPECT_NE(text.find("Still waiting for: [a2 (Sync: OutOfSync) a3 (Health: Progressing)"), std::string::npos);
  EXPECT_NE(text.find("Recently completed: [a1 a2]"), std::string::npos);
  EXPECT_NE(text.find("Could not determine total expected applications upfront"), std::string::npos);
  // The stuck diagnostics wait for the seventh minute.
  EXPECT_EQ(text.find("=== DEBUG"), std::string::npos);
}

TEST_F(WaitTest, StuckDiagnosticsAfterSevenMinutesEveryFiveMinutes) {
  Listing([](double seconds) {
    if (seconds > 30 + 905) return std::string("api\tHealthy\tSynced\ndb\tHealthy\tSynced\n");
    return std::string("api\tDegraded\tOutOfSync\ndb\tMissing\tOutOfSync\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Options(/*verbose=*/true)));
  const std::string& text = output_.text();
  // At 600 s and 900 s; never at 300 s.
  EXPECT_EQ(Count(text, "=== DEBUG: Found 1 stuck application(s) ==="), 2u);
  EXPECT_EQ(Count(text, "Could not get namespace for api"), 2u);
  EXPECT_EQ(text.find("--- db"), std::string::npos);
}

TEST_F(WaitTest, SpinnerTextFollowsProgressOnlyInVerboseMode) {
  shared::ui::Terminal::Get().SetIsTerminal(true);
  Listing([](double seconds) {
    return std::string(seconds < 35 ? "api\tHealthy\tSynced\nweb\tProgressing\tSynced\n"
                                    : "api\tHealthy\tSynced\nweb\tHealthy\tSynced\n");
  });
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), Options(/*verbose=*/false)));
  EXPECT_EQ(output_.text().find("ready ("), std::string::npos);

  output_.clear();
  VirtualClock clock;
  auto executor = std::make_shared<FakeExecutor>();
  executor->OnCall(listing_prefix_, [&clock](const auto&) {
    return FakeReply{0,
                     clock.Seconds() < 35 ? "api\tHealthy\tSynced\nweb\tProgressing\tSynced\n"
                                          : "api\tHealthy\tSynced\nweb\tHealthy\tSynced\n",
                     ""};
  });
  auto options = Options(/*verbose=*/true);
  options.Clock = clock.Clock();
  ASSERT_TRUE(NewManager(executor).WaitForApplications(Context::Background(), options));
  EXPECT_NE(output_.text().find("Installing ArgoCD applications... 1/2 ready (50%) [2s]"), std::string::npos);
}

TEST_F(WaitTest, SilentModeShowsTheInfoLineAndNoSpinner) {
  shared::ui::Terminal::Get().SetIsTerminal(true);
  Listing([](double) { return std::string("api\tHealthy\tSynced\n"); });
  auto options = Options();
  options.Silent = true;
  ASSERT_TRUE(manager_.WaitForApplications(Context::Background(), options));
  EXPECT_NE(output_.text().find("Installing ArgoCD applications..."), std::string::npos);
  EXPECT_EQ(output_.text().find("\r"), std::string::npos);  // no spinner frame was drawn
}

TEST_F(WaitTest, CancellationDuringAListingFromAnotherThread) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  std::promise<void> listing_started;
  std::promise<void> cancelled;
  executor_->OnCall(listing_prefix_, [&](const auto&) {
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
  auto waited = manager_.WaitForApplications(ctx, Options());
  interrupter.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation cancelled: context canceled");
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_EQ(Listings(), 1u);
  EXPECT_EQ(output_.text().find("All ArgoCD applications installed"), std::string::npos);
}

TEST_F(WaitTest, CancellationDuringTheInitialDelay) {
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  auto options = Options();
  options.Clock = RealWaitClock();
  std::thread interrupter([&cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  auto waited = manager_.WaitForApplications(ctx, options);
  interrupter.join();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(WaitTest, PassedDeadlineIsAFailureNotAnInterruption) {
  // Margins shrunk with the deadline: it passes during the initial delay.
  auto [ctx, cancel] = shared::WithTimeout(Context::Background(), std::chrono::milliseconds(300));
  auto options = Options();
  options.Timings.FirstDeadlineMargin = std::chrono::milliseconds(100);
  options.Timings.SecondDeadlineMargin = std::chrono::milliseconds(200);
  options.Clock = RealWaitClock();
  auto waited = manager_.WaitForApplications(ctx, options);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "operation cancelled: context deadline exceeded");
  EXPECT_FALSE(shared::IsInterrupted(waited.error()));
  EXPECT_TRUE(shared::is(waited.error(), shared::DeadlineExceeded()));
}

TEST(ProgressDisplayTest, EndOfTheWaitStopsTheSpinnerExactlyOnce) {
  OutputCapture output;
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  ProgressDisplay display(ctx, /*silent=*/false);
  cancel();
  for (int i = 0; i < 500 && display.StopCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(display.StopCount(), 1);
  display.Fail("late failure");
  display.SetText("late text");
  display.Stop();
  EXPECT_EQ(display.StopCount(), 1);
  EXPECT_EQ(output.text().find("late"), std::string::npos);
}

// A real kubectl run that hangs: the cancellation must end it, not leave it behind.
TEST(WaitProcessTest, CancellationEndsTheRunningKubectl) {
  namespace fs = std::filesystem;
  std::string dir_template = (fs::temp_directory_path() / "nimbrel-wait-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  const fs::path dir(dir_template);
  const fs::path pid_file = dir / "pid";
  {
    std::ofstream script(dir / "kubectl");
    script << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 60\n";
  }
  fs::permissions(dir / "kubectl", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  OutputCapture output;
  VirtualClock clock;
  WaitOptions options;
  options.ClusterName = "dev";
  options.Silent = true;
  options.Clock = clock.Clock();
  auto [ctx, cancel] = shared::WithCancel(Context::Background());
  std::thread interrupter([&, &cancel = cancel] {
    for (int i = 0; i < 1000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  auto waited = NewManager(shared::exec::NewRealCommandExecutor(false, false)).WaitForApplications(ctx, options);
  interrupter.join();
  ::setenv("PATH", old_path.c_str(), 1);

  ASSERT_FALSE(waited);
  EXPECT_TRUE(shared::IsInterrupted(waited.error()));
  std::ifstream pid_in(pid_file);
  pid_t pid = 0;
  ASSERT_TRUE(pid_in >> pid);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbrel::chart::argocd

#include "shared/exec/run_log.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "shared/exec/real_command_executor.h"
#include "support/output_capture.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::exec {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RunLog, RecordsEveryProgramPrivatelyWithCredentialsMasked) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "logs";
  auto log = std::make_shared<RunLog>(dir.string(), std::vector<std::string>{"chart", "install"});
  const RunLog::Installed installed(log);
  EXPECT_FALSE(log->Path()) << "no program ran yet: no file";

  testing::OutputCapture quiet;
  RealCommandExecutor executor(false, false);
  const Context ctx = Context::Background();
  ASSERT_TRUE(executor.Execute(ctx, "sh", {"-c", "echo listed; echo warned >&2"}).ok());
  EXPECT_FALSE(executor.Execute(ctx, "sh", {"-c", "echo https://bot:ghp_secret@example.com/x.git >&2; exit 3",
                                            "https://bot:ghp_secret@example.com/y.git"})
                   .ok());

  const auto path = log->Path();
  ASSERT_TRUE(path);
  EXPECT_EQ(ModeOf(dir), 0700U);
  EXPECT_EQ(ModeOf(*path), 0600U);
  const std::string text = ReadAll(*path);
  for (const std::string_view expected :
       {"# nimbrel chart install\n", "$ sh -c echo listed; echo warned >&2\nexit status 0 after ",
        "--- stdout\nlisted\n", "--- stderr\nwarned\n", "exit status 3 after ", "https://***@example.com/x.git",
        "https://***@example.com/y.git"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
  }
  EXPECT_EQ(text.find("ghp_secret"), std::string::npos) << text;
}

// Made when the first program starts, so a run killed during it leaves a log
// that says which command it was.
TEST(RunLog, FileIsMadeWhileTheFirstProgramRuns) {
  testing::TempDir tmp;
  auto log = std::make_shared<RunLog>((tmp.path() / "logs").string(), std::vector<std::string>{"cluster", "list"});
  const RunLog::Installed installed(log);
  RealCommandExecutor executor(false, false);
  auto started = executor.Start(Context::Background(), ExecuteOptions{"sh", {"-c", "exit 0"}, "", {}, Duration{0}});
  const auto path = log->Path();
  ASSERT_TRUE(path);
  EXPECT_EQ(ReadAll(*path).rfind("# nimbrel cluster list\n", 0), 0U);
  ASSERT_TRUE(started->Finish().ok());
  EXPECT_NE(ReadAll(*path).find("$ sh -c exit 0\nexit status 0 after "), std::string::npos);
}

// A command's own closing text follows the programs' records, credentials
// masked like theirs.
TEST(RunLog, NotesFollowTheRecordsMasked) {
  testing::TempDir tmp;
  RunLog log((tmp.path() / "logs").string(), {"bootstrap"});
  log.Add(RunLog::Record{"helm version", "exit status 0", std::chrono::milliseconds(5), "v3", ""});
  log.Note("Bootstrap summary\n  clone  1s  failed (https://bot:ghp_secret@example.com/c.git)");
  const auto path = log.Path();
  ASSERT_TRUE(path);
  const std::string text = ReadAll(*path);
  EXPECT_TRUE(text.ends_with("\nBootstrap summary\n  clone  1s  failed (https://***@example.com/c.git)\n\n")) << text;
  EXPECT_LT(text.find("$ helm version"), text.find("Bootstrap summary")) << text;
}

TEST(RunLog, SecretOutputIsCountedNotKept) {
  testing::TempDir tmp;
  auto log = std::make_shared<RunLog>((tmp.path() / "logs").string(), std::vector<std::string>{});
  const RunLog::Installed installed(log);
  testing::OutputCapture quiet;
  RealCommandExecutor executor(false, false);
  ExecuteOptions values;
  values.Command = "sh";
  values.Args = {"-c", "echo \"password: $TOKEN\"; echo complaint >&2; exit ${CODE:-0}"};
  values.Env = {{"TOKEN", "tok-123"}};
  values.SecretOutput = true;
  ASSERT_TRUE(executor.ExecuteWithOptions(Context::Background(), values).ok());
  values.Env["CODE"] = "2";
  ASSERT_FALSE(executor.ExecuteWithOptions(Context::Background(), values).ok());

  const std::string text = ReadAll(*log->Path());
  EXPECT_EQ(text.find("tok-123"), std::string::npos) << text;
  EXPECT_NE(text.find("--- stdout\n[18 bytes left out: they may hold secrets]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("exit status 2 after "), std::string::npos) << text;
  EXPECT_NE(text.find("--- stderr\ncomplaint\n"), std::string::npos) << text;
}

TEST(RunLog, KeepsTheNewestTwenty) {
  testing::TempDir tmp;
  // Named as runs name them: the name says which is older, whatever a
  // file's time says (copied or touched logs keep their order).
  for (int i = 0; i < 25; ++i) {
    const fs::path old = tmp.path() / fmt::format("nimbrel-20200101-0000{:02}-{}.log", i, 100 - i);
    std::ofstream(old) << "old";
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(i));
  }
  std::ofstream(tmp.path() / "other.txt") << "not ours";
  auto log = std::make_shared<RunLog>(tmp.path().string(), std::vector<std::string>{});
  log->Add({"true", "exit status 0", {}, {}, {}});
  std::size_t logs = 0;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    logs += entry.path().extension() == ".log" ? 1 : 0;
  }
  EXPECT_EQ(logs, RunLog::kKeptLogs);
  EXPECT_TRUE(fs::exists(*log->Path()));
  EXPECT_TRUE(fs::exists(tmp.path() / "other.txt"));
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(fs::exists(tmp.path() / fmt::format("nimbrel-20200101-0000{:02}-{}.log", i, 100 - i)))
        << "the oldest go first: " << i;
  }
  EXPECT_TRUE(fs::exists(tmp.path() / "nimbrel-20200101-000006-94.log"));
}

TEST(RunLog, ADirectoryThatIsNotOursIsNotUsed) {
  testing::TempDir tmp;
  fs::create_directory(tmp.path() / "real");
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
  RunLog log((tmp.path() / "link").string(), {});
  log.Add({"true", "exit status 0", {}, {}, {}});
  EXPECT_FALSE(log.Path());
  EXPECT_TRUE(fs::is_empty(tmp.path() / "real"));
}

}  // namespace
}  // namespace nimbrel::shared::exec

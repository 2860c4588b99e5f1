/*
 * Tests the path from a directory tree to the service a user picks: the walk finds skaffold files,
 * each path yields a service name, files are grouped into categories, and the UI lists them and
 * asks for one. Name and category rules are tested on plain strings. The rest builds real trees
 * through DiscoveryTree, whose tests create files first, then enter a directory and search from
 * "../". The working directory belongs to the whole process, so these tests cannot share a process
 * in parallel threads.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dev/discovery/skaffold_files.h"
#include "dev/ui/skaffold_ui.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::dev::discovery {
namespace {

namespace fs = std::filesystem;
using testing::Answer;

struct NameCase {
  std::string name;
  std::string path;
  std::string want;
};

class ServiceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ServiceNameTest, FromPath) { EXPECT_EQ(ExtractServiceName(GetParam().path), GetParam().want); }

// The name is normally the directory that holds the file, so billing/deploy/skaffold.yaml gives
// "deploy", not "billing". The exceptions here are authentik's postgresql, fleetmdm and
// meshcentral's server, which get combined names. For fleetmdm the exact file name matters:
// skaffold.yaml gives "fleetmdm-server", skaffold.yml just "fleetmdm". A bare file name has no
// directory to take a name from and gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceNameTest,
    ::testing::Values(
        NameCase{"PlatformService", "../nimbrel/services/api-gateway/skaffold.yaml", "api-gateway"},
        NameCase{"PlatformServiceDeep", "../nimbrel/services/billing/deploy/skaffold.yaml", "deploy"},
        NameCase{"ShortPlatformPathFallsThrough", "nimbrel/services/skaffold.yaml", "services"},
        NameCase{"AuthentikPostgres", "../integrated-tools/authentik/postgresql/skaffold.yaml", "authentik-postgres"},
        NameCase{"FleetYaml", "../integrated-tools/fleetmdm/skaffold.yaml", "fleetmdm-server"},
        NameCase{"FleetYmlIsNotSpecial", "../integrated-tools/fleetmdm/skaffold.yml", "fleetmdm"},
        NameCase{"MeshCentral", "../integrated-tools/meshcentral/server/skaffold.yaml", "meshcentral-server"},
        NameCase{"TacticalBase", "../integrated-tools/tactical-rmm/tactical-base/skaffold.yaml", "tactical-base"},
        NameCase{"TacticalFrontend", "../integrated-tools/tactical-rmm/tactical-frontend/skaffold.yaml",
                 "tactical-frontend"},
        NameCase{"TacticalNginx", "../integrated-tools/tactical-rmm/tactical-nginx/skaffold.yaml", "tactical-nginx"},
        NameCase{"OtherIntegratedTool", "../integrated-tools/grafana/skaffold.yaml", "grafana"},
        NameCase{"Client", "../client/web/skaffold.yaml", "web"}, NameCase{"BareFile", "skaffold.yaml", ""}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(CategorizeTest, FixedOrderFirstRuleWinsEmptyLeftOut) {
  // The input order differs from the expected category order, and some paths fit two rules. The
  // grafana path contains "client" but lands under integrated tools, and "admin-client-ui" counts
  // as a client path although "client" is only part of the directory name. Five files thus give
  // four categories, with web and admin sharing one.
  const std::vector<SkaffoldFile> files{
      {"zeta", "../other/zeta/skaffold.yaml"},
      {"web", "../clients/web/skaffold.yaml"},  // a plural still names the client category
      {"admin", "../admin-client-ui/admin/skaffold.yaml"},
      {"api", "../nimbrel/services/api/skaffold.yaml"},
      {"grafana", "../integrated-tools/client/grafana/skaffold.yaml"},  // integrated tools come first
  };
  const auto categories = CategorizeSkaffoldFiles(files);
  ASSERT_EQ(categories.size(), 4u);
  EXPECT_EQ(categories[0].Name, "Nimbrel Services");
  EXPECT_EQ(categories[0].Icon, "\U0001F3D7\uFE0F ");
  EXPECT_EQ(categories[1].Name, "Integrated Tools");
  EXPECT_EQ(categories[1].Files[0].ServiceName, "grafana");
  EXPECT_EQ(categories[2].Name, "Client Applications");
  ASSERT_EQ(categories[2].Files.size(), 2u);
  EXPECT_EQ(categories[2].Files[0].ServiceName, "admin");  // sorted by service name
  EXPECT_EQ(categories[2].Files[1].ServiceName, "web");
  EXPECT_EQ(categories[3].Name, "Other Services");
  EXPECT_EQ(categories[3].Icon, "\U0001F4E6 ");
}

// A checkout below a temporary directory; the working directory is a
// service directory inside it, as when the tool runs from a service.
class DiscoveryTree : public ::testing::Test {
 protected:
  DiscoveryTree() {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/nimbrel-discovery-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern));
    previous_cwd_ = fs::current_path();
  }
  ~DiscoveryTree() override {
    // Leave the tree before deleting it, or the process would be left in a removed directory and
    // the next test's fs::current_path() would fail.
    fs::current_path(previous_cwd_);
    std::error_code ec;
    // Locked directories get their permissions back first, because remove_all cannot list a
    // directory its owner may not read. Errors go to ec since a destructor must not throw.
    for (const auto& dir : locked_) fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  void File(const std::string& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "apiVersion: skaffold/v4beta6\n";
  }
  void Lock(const std::string& relative) {
    // Whatever the directory should contain has to be created before this call, since an ordinary
    // user cannot add files to it afterwards.
    fs::permissions(root_ / relative, fs::perms::none);
    locked_.push_back(root_ / relative);
  }
  void Enter(const std::string& relative) {
    fs::create_directories(root_ / relative);
    // Found paths are relative to this directory, so it decides the FilePath values a test must
    // expect.
    fs::current_path(root_ / relative);
  }

  fs::path root_;
  fs::path previous_cwd_;
  std::vector<fs::path> locked_;
};

TEST_F(DiscoveryTree, FindsExactNamesOnlyRelativeToTheWorkingDirectory) {
  File("repo/nimbrel/services/api/skaffold.yaml");
  File("repo/nimbrel/services/billing/skaffold.yml");
  File("repo/client/web/Skaffold.yaml");      // letter case differs
  File("repo/client/web/skaffold.yaml.bak");  // further extension
  File("repo/client/web/skaffold.YML");
  File("repo/integrated-tools/authentik/postgresql/skaffold.yaml");
  Enter("repo/nimbrel");
  // The search starts at repo, the parent of the working directory, yet paths come back in their
  // shortest form: the api file is "services/api/skaffold.yaml", not
  // "../nimbrel/services/api/skaffold.yaml". Results are ordered by service name across
  // directories.
  const auto files = FindSkaffoldYamlFiles("../");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].ServiceName, "api");
  EXPECT_EQ(files[0].FilePath, "services/api/skaffold.yaml");
  EXPECT_EQ(files[1].ServiceName, "authentik-postgres");
  EXPECT_EQ(files[1].FilePath, "../integrated-tools/authentik/postgresql/skaffold.yaml");
  EXPECT_EQ(files[2].ServiceName, "billing");
}

TEST_F(DiscoveryTree, FilesInTheWorkingDirectoryAndTheRootAreNamedAfterTheirDirectories) {
  File("repo/gateway/skaffold.yaml");
  File("repo/skaffold.yaml");
  Enter("repo/gateway");
  // Neither relative path names the directory in question, so "gateway" and "repo" must come from
  // the real location. ExtractServiceName alone gives an empty name for "skaffold.yaml".
  const auto files = FindSkaffoldYamlFiles("../");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ServiceName, "gateway");
  EXPECT_EQ(files[0].FilePath, "skaffold.yaml");
  EXPECT_EQ(files[1].ServiceName, "repo");
  EXPECT_EQ(files[1].FilePath, "../skaffold.yaml");
}

// Runs `body` in a child process without the capabilities that let root
// read every directory (a process of any other user has none to drop), and
// returns what it printed: permissions then stop root as they stop anyone.
std::string WithoutOverridingPermissions(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // Pid 0 means the calling process, and the zeroed sets clear its effective, permitted and
    // inheritable capabilities. This happens in the child because the test process could not get
    // them back.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    const std::string out =
        ::syscall(SYS_capset, &header, none) == 0 ? body() : std::string("capset failed");
    // A short write counts as failure. The child leaves through _exit so that it neither runs the
    // exit handlers inherited from the test process nor flushes its buffered output a second time.
    const bool written = ::write(pipe_fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  // Reading ends when no write end is open any more, which is why the parent closes its own copy
  // first. Reading before waitpid also keeps a child with much output from blocking on a full
  // pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failure comes back as text, so a caller comparing the result sees the cause in its mismatch.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed: " + out;
}

TEST_F(DiscoveryTree, UnreadableDirectoriesAreSkippedAndReportedOnlyOnRequest) {
  File("repo/a/skaffold.yaml");
  File("repo/secret/b/skaffold.yaml");
  Lock("repo/secret");
  Enter("repo/a");
  // The body runs in a forked copy of the process, so changes to captured variables would be lost
  // to the parent; everything to check goes into the returned string. Both searches find just a's
  // file, and only the second, which has a handler, adds a line to problems.
  const std::string seen = WithoutOverridingPermissions([] {
    std::string problems;
    WalkOptions options;
    options.on_problem = [&](const std::string& line) { problems += line; };
    const size_t quiet = FindSkaffoldYamlFiles("../").size();
    const size_t reported = FindSkaffoldYamlFiles("../", options).size();
    return fmt::format("{} {}\n{}", quiet, reported, problems);
  });
  EXPECT_EQ(seen, "1 1\nError accessing path ../secret: permission denied\n");
}

// Works for root too, whom permissions do not stop: a directory whose path
// is longer than the system accepts cannot be opened.
TEST_F(DiscoveryTree, DirectoriesThatCannotBeOpenedAreSkipped) {
  File("repo/a/skaffold.yaml");
  int fd = ::open((root_ / "repo").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string long_name(200, 'd');
  // Each step creates the next directory relative to an open descriptor, so no call ever needs the
  // full path. With "../repo" style prefixes aside, 24 names of 200 characters plus separators
  // come to over 4800, past Linux's limit of 4096 for one path, while each name stays under the
  // limit of 255.
  for (int depth = 0; depth < 24; ++depth) {
    ASSERT_EQ(::mkdirat(fd, long_name.c_str(), 0755), 0);
    const int next = ::openat(fd, long_name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
  Enter("repo/a");
  std::vector<std::string> problems;
  WalkOptions options;
  options.on_problem = [&](const std::string& line) { problems.push_back(line); };
  EXPECT_EQ(FindSkaffoldYamlFiles("../", options).size(), 1u);
  // The walk reports the first directory it cannot open and never sees those below it, so the deep
  // chain gives one problem, not several.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(": file name too long\n"), std::string::npos) << problems[0];
  // Removal needs relative steps too; the fixture's remove_all copes with it.
}

TEST_F(DiscoveryTree, SymlinksAreNeverFollowed) {
  File("repo/a/skaffold.yaml");
  // This link points back at an ancestor, so a walk that entered it would find a's file again and
  // again.
  fs::create_directory_symlink(root_ / "repo", root_ / "repo/a/loop");
  fs::create_directories(root_ / "repo/linked");
  fs::create_symlink(root_ / "repo/a/skaffold.yaml", root_ / "repo/linked/skaffold.yml");
  Enter("repo/a");
  const auto files = FindSkaffoldYamlFiles("../");
  // The link named like a configuration counts (it is not a directory); the
  // directory link is not entered, so nothing is found twice.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ServiceName, "a");
  EXPECT_EQ(files[1].ServiceName, "linked");
}

TEST_F(DiscoveryTree, ManyEntriesAreWalkedCompletely) {
  // Every third directory from s0 to s297 has a configuration, which makes 100 among 300 that all
  // contain an unrelated file.
  for (int i = 0; i < 300; ++i) {
    File("repo/services/s" + std::to_string(i) + "/src/main.go");
    if (i % 3 == 0) File("repo/services/s" + std::to_string(i) + "/skaffold.yaml");
  }
  Enter("repo/services");
  EXPECT_EQ(FindSkaffoldYamlFiles("../").size(), 100u);
}

class SkaffoldUITest : public DiscoveryTree {
 protected:
  testing::OutputCapture capture_;
};

TEST_F(SkaffoldUITest, DuplicateNamesSelectTheFileLastInCategoryOrder) {
  File("repo/nimbrel/services/web/skaffold.yaml");
  File("repo/client/web/skaffold.yaml");
  File("repo/tools/alpha/skaffold.yaml");
  Enter("repo/tools");
  // Two files are named "web", and the answer is only that name. Client Applications comes after
  // Nimbrel Services in category order, so the client file is chosen. The prompter is declared
  // before the guard that points to it and is therefore destroyed after it.
  testing::ScriptedPrompter prompter({Answer{std::string("web")}});
  shared::ui::ScopedPrompter guard(&prompter);
  auto chosen = ui::NewSkaffoldUI().DiscoverAndSelectService();
  ASSERT_TRUE(chosen) << chosen.error().message();
  EXPECT_EQ(chosen->ServiceName, "web");
  EXPECT_EQ(chosen->FilePath, "../client/web/skaffold.yaml");
  EXPECT_EQ(chosen->Directory, "../client/web");
  EXPECT_NE(capture_.text().find("Found 3 skaffold configuration file(s)"), std::string::npos);
  EXPECT_EQ(prompter.asked, (std::vector<std::string>{"select: Which service would you like to use"}));
}

// A directory name is outside text: the list shows it on one line with its
// control characters replaced, and choosing it still finds the real file.
TEST_F(SkaffoldUITest, DirectoryNamesAreShownWithoutControlCharacters) {
  // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  File("repo/we\x1b]0;owned\x07" "b\nforged/skaffold.yaml");
  Enter("repo");
  // Escape, bell and newline each turn into one U+FFFD. The answer has to match the name as
  // displayed, while FilePath below must keep the original bytes to be usable.
  testing::ScriptedPrompter prompter({Answer{std::string("we\uFFFD]0;owned\uFFFDb\uFFFDforged")}});
  shared::ui::ScopedPrompter guard(&prompter);
  auto chosen = ui::NewSkaffoldUI().DiscoverAndSelectService();
  ASSERT_TRUE(chosen) << chosen.error().message();
  EXPECT_EQ(chosen->FilePath, "we\x1b]0;owned\x07" "b\nforged/skaffold.yaml");
  EXPECT_EQ(capture_.text().find_first_of("\x1b\x07"), std::string::npos);
}

TEST_F(SkaffoldUITest, FileInTheWorkingDirectoryRunsThere) {
  File("repo/api/skaffold.yaml");
  Enter("repo/api");
  testing::ScriptedPrompter prompter({Answer{0}});
  shared::ui::ScopedPrompter guard(&prompter);
  auto chosen = ui::NewSkaffoldUI().DiscoverAndSelectService();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->ServiceName, "api");
  EXPECT_EQ(chosen->Directory, ".");
}

TEST_F(SkaffoldUITest, NothingFound) {
  // No prompter is installed, since the search must end with an error before any question is
  // asked.
  Enter("repo/empty");
  auto chosen = ui::NewSkaffoldUI().DiscoverAndSelectService();
  ASSERT_FALSE(chosen);
  EXPECT_TRUE(shared::is(chosen.error(), ui::ErrNoSkaffoldFiles()));
  EXPECT_NE(capture_.text().find("No skaffold.yaml files found in project directory"), std::string::npos);
  EXPECT_NE(capture_.text().find("Examples: https://skaffold.dev/docs/references/yaml/"), std::string::npos);
}

TEST_F(SkaffoldUITest, SelectionFailures) {
  File("repo/api/skaffold.yaml");
  Enter("repo/api");
  {
    // An interrupt must still be recognisable as one after passing through the UI, whereas the
    // ordinary error below gains the prefix "service selection failed: ". The separate blocks
    // release the first prompter before the second is installed.
    testing::ScriptedPrompter prompter({Answer{shared::Interrupted("^C")}});
    shared::ui::ScopedPrompter guard(&prompter);
    auto chosen = ui::NewSkaffoldUI().DiscoverAndSelectService();
    EXPECT_TRUE(shared::IsInterrupted(chosen.error()));
  }
  {
    testing::ScriptedPrompter prompter({Answer{shared::Error("terminal gone")}});
    shared::ui::ScopedPrompter guard(&prompter);
    EXPECT_EQ(ui::NewSkaffoldUI().DiscoverAndSelectService().error().message(),
              "service selection failed: terminal gone");
  }
}

}  // namespace
}  // namespace nimbrel::dev::discovery

// The completion scripts: generated for each shell, and the bash one driven
// for real in bash against this test binary, which plays the program when
// NIMBREL_CLI_SAMPLE_PROGRAM is set.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "sample_tree.h"

namespace nimbrel::cli::testing {
namespace {

// Runs before main: when the completion script calls "the program", this
// binary answers as the sample tree and exits.
[[maybe_unused]] const bool kPlaysTheProgram = [] {
  if (std::getenv("NIMBREL_CLI_SAMPLE_PROGRAM") == nullptr) return false;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(cmdline, arg, '\0')) args.push_back(arg);
  int code = 0;
  {
    SampleTree tree;
    const auto status = Execute(*tree.root, std::vector<std::string>(args.begin() + 1, args.end()));
    code = status ? 0 : 1;
  }
  std::cout.flush();
  std::exit(code);
}();

std::string SelfPath() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The environment prefix that gives a shell started by a test a home and XDG
// directories of its own under `dir`: fish, for one, creates ~/.config/fish
// and ~/.local/share/fish, and nothing a test starts may write to the real home.
std::string PrivateHome(const std::string& dir) {
  const std::pair<const char*, const char*> places[] = {
      {"HOME", "home"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_STATE_HOME", "home/.local/state"},
  };
  std::string env;
  for (const auto& [variable, place] : places) {
    const std::string path = dir + "/" + place;
    std::filesystem::create_directories(path);
    env += std::string(variable) + "=" + Quote(path) + " ";
  }
  return env;
}

// Runs a shell command; returns what it printed.
std::string Capture(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
    pclose(pipe);
  }
  return output;
}

// Runs a bash snippet after sourcing the script; returns its stdout.
std::string RunBash(const std::string& script, const std::string& snippet) {
  char dir_template[] = "/tmp/nimbrel-cli-test-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return "mkdtemp failed";
  const std::string script_path = std::string(dir) + "/app.bash";
  const std::string driver_path = std::string(dir) + "/driver.bash";
  std::ofstream(script_path) << script;
  std::ofstream(driver_path) << "set -u\nsource " << Quote(script_path) << "\n" << snippet;
  const std::string output = Capture(PrivateHome(dir) + "NIMBREL_CLI_SAMPLE_PROGRAM=1 COLUMNS=80 bash --norc --noprofile " +
                                     Quote(driver_path) + " 2>&1");
  std::filesystem::remove_all(dir);
  return output;
}

// Completes `words` (the last one under the cursor) and prints COMPREPLY,
// one entry per line between brackets.
std::string Complete(const std::string& script, const std::vector<std::string>& words) {
  std::string snippet = "COMP_WORDS=(" + Quote(SelfPath());
  std::string line = SelfPath();
  for (const auto& w : words) {
    snippet += " " + Quote(w);
    line += " " + w;
  }
  snippet += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\nCOMP_LINE=" + Quote(line) +
             "\nCOMP_POINT=" + std::to_string(line.size()) +
             "\n__app_complete\nfor c in \"${COMPREPLY[@]}\"; do printf '[%s]\\n' \"$c\"; done\n";
  return RunBash(script, snippet);
}

class BashCompletion : public ::testing::Test {
 protected:
  std::string script_ = BashCompletionScript("app", true);
};

TEST_F(BashCompletion, ProgramModeAnswersLikeTheTree) {
  // The test binary really plays the program the script calls back.
  const std::string out = RunBash(script_, "\"" + SelfPath() + "\" __completeNoDesc cl 2>/dev/null\n");
  EXPECT_EQ(out, "cluster\n:4\n");
}

TEST_F(BashCompletion, SingleCandidateWithoutDescription) {
  EXPECT_EQ(Complete(script_, {"cl"}), "[cluster]\n");
  EXPECT_EQ(Complete(script_, {"k", "cr"}), "[create]\n");
  EXPECT_EQ(Complete(script_, {"cluster", "create", "--sk"}), "[--skip-wizard]\n");
}

TEST_F(BashCompletion, SeveralCandidatesShowAlignedDescriptions) {
  EXPECT_EQ(Complete(script_, {"c"}),
            "[chart       (Manage charts)]\n"
            "[cluster     (Manage clusters)]\n"
            "[completion  (Generate the autocompletion script for the specified shell)]\n");
}

TEST_F(BashCompletion, LongDescriptionsAreCutToTheWidth) {
  const std::string out = Complete(script_, {""});
  EXPECT_NE(out.find("[bootstrap   (Bootstrap everything)]\n"), std::string::npos) << out;
  // 80 columns leave room for the whole description after the padded value.
  EXPECT_NE(out.find("[completion  (Generate the autocompletion script for the specified shell)]\n"),
            std::string::npos)
      << out;
}

TEST_F(BashCompletion, FlagValueAfterEqualsIsJoinedBack) {
  // bash splits "--type=" into "--type" and "="; nothing to offer, and no error.
  EXPECT_EQ(Complete(script_, {"cluster", "create", "--type", "="}), "");
}

TEST_F(BashCompletion, UnknownCommandOffersNothing) {
  EXPECT_EQ(Complete(script_, {"bogus", ""}), "");
}

TEST_F(BashCompletion, WordsAreNeverEvaluated) {
  char dir_template[] = "/tmp/nimbrel-cli-eval-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  const std::string marker = std::string(dir) + "/ran";
  Complete(script_, {"$(touch " + marker + ")", ""});
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a word on the line was run";
  std::remove(marker.c_str());
  rmdir(dir);
}

TEST_F(BashCompletion, WithoutDescriptions) {
  EXPECT_EQ(Complete(BashCompletionScript("app", false), {"c"}), "[chart]\n[cluster]\n[completion]\n");
}

TEST_F(BashCompletion, RegistersTheFunction) {
  EXPECT_EQ(RunBash(script_, "complete -p app\n"), "complete -o default -F __app_complete app\n");
}

TEST(CompletionScripts, EachShellCommandPrintsItsScript) {
  const std::vector<std::pair<std::string, std::string (*)(std::string_view, bool)>> shells = {
      {"bash", BashCompletionScript},
      {"zsh", ZshCompletionScript},
      {"fish", FishCompletionScript},
      {"powershell", PowerShellCompletionScript}};
  for (const auto& [shell, script] : shells) {
    for (const bool descriptions : {true, false}) {
      SampleTree tree;
      std::vector<std::string> args = {"completion", shell};
      if (!descriptions) args.emplace_back("--no-descriptions");
      ASSERT_TRUE(tree.Run(args)) << shell;
      EXPECT_EQ(tree.out, script("app", descriptions)) << shell;
      const std::string request = descriptions ? "app __complete" : "app __completeNoDesc";
      EXPECT_NE(tree.out.find(request), std::string::npos) << shell;
      EXPECT_EQ(tree.out.find("@PROG@"), std::string::npos) << shell;
      EXPECT_EQ(tree.out.find("@ID@"), std::string::npos) << shell;
    }
  }
}

TEST(CompletionScripts, NamesAreMadeSafeForShellIdentifiers) {
  const std::string script = BashCompletionScript("my-app", true);
  EXPECT_NE(script.find("__my_app_complete()"), std::string::npos);
  EXPECT_NE(script.find("-F __my_app_complete my-app"), std::string::npos);
}

// fish, where installed, completes for real: `complete -C` runs the script
// against this binary, reachable as "app" on PATH.
TEST(CompletionScripts, FishCompletesForReal) {
  if (std::system("command -v fish >/dev/null 2>&1") != 0) GTEST_SKIP() << "fish is not installed";
  char dir_template[] = "/tmp/nimbrel-cli-fish-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  const std::string link = std::string(dir) + "/app";
  const std::string script_path = std::string(dir) + "/app.fish";
  ASSERT_EQ(symlink(SelfPath().c_str(), link.c_str()), 0);
  std::ofstream(script_path) << FishCompletionScript("app", true);
  const std::string command = PrivateHome(dir) + "NIMBREL_CLI_SAMPLE_PROGRAM=1 PATH=" + Quote(dir) +
                              ":\"$PATH\" fish --no-config -c " +
                              Quote("source " + script_path +
                                    "; complete -C 'app cl'; echo ---; complete -C 'app k '; echo ---; "
                                    "complete -C 'app cluster create --n'") +
                              " 2>&1";
  const std::string output = Capture(command);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(output,
            "cluster\tManage clusters\n---\n"
            "cleanup\tClean up unused resources\ncreate\tCreate a new cluster\n"
            "delete\tDelete a cluster\nlist\tList clusters\n---\n"
            "--nodes\tNumber of worker nodes\n");
}

// Other shells are checked for syntax where they are installed.
TEST(CompletionScripts, ParseInTheirShells) {
  const std::vector<std::tuple<std::string, std::string, std::string>> shells = {
      {"zsh", "zsh -n", ZshCompletionScript("app", true)},
      {"fish", "fish --no-execute", FishCompletionScript("app", true)},
      {"bash", "bash -n", BashCompletionScript("app", true)}};
  for (const auto& [shell, check, script] : shells) {
    if (std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) != 0) continue;
    char dir_template[] = "/tmp/nimbrel-cli-script-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/app." + shell;
    std::ofstream(path) << script;
    EXPECT_EQ(std::system((PrivateHome(dir) + check + " " + Quote(path) + " >/dev/null 2>&1").c_str()), 0) << shell;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace nimbrel::cli::testing

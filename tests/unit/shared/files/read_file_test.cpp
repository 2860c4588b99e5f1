/*
 * Runs one table of inputs through ReadFile and checks either the whole content or the exact error
 * text. A row builds its own input, in most cases inside a fresh temporary directory, and carries
 * the byte limit to pass along with the outcome it expects. The rows cover sizes on both sides of
 * the limit and paths that are not regular files.
 */
#include "shared/files/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  // Makes the file to read in `dir`; returns its path.
  std::function<std::string(const fs::path& dir)> make;
  // Inclusive: with a limit of 5, "12345" is read and "123456" is refused.
  std::size_t max_bytes;
  const char* want_content;  // nullptr when refused
  const char* want_error;    // "<verb> <path>: " comes before it
};

// The lambda holds its own copy of `content`, since it runs in the test body, after this call has
// returned.
std::function<std::string(const fs::path&)> Regular(std::string content) {
  return [content](const fs::path& dir) {
    const std::string path = (dir / "values.yaml").string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
}

class ReadFileTest : public ::testing::TestWithParam<Case> {};

// Every case returns at once: a FIFO without a writer or an endless device
// must never hold the run.
TEST_P(ReadFileTest, ReadsOnlyBoundedRegularFiles) {
  // Must live to the end of the test: the path may point into it, and the error check looks the
  // path up again.
  testing::TempDir dir;
  const std::string path = GetParam().make(dir.path());
  const auto content = ReadFile(path, GetParam().max_bytes);
  if (GetParam().want_content != nullptr) {
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_EQ(*content, GetParam().want_content);
    return;
  }
  ASSERT_FALSE(content);
  // The verb tells which step failed. A missing path fails at opening; a directory, a FIFO or an
  // oversized file exists, so its refusal starts with "read".
  const std::string verb = fs::exists(path) ? "read " : "open ";
  EXPECT_EQ(content.error().message(), verb + path + ": " + GetParam().want_error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFileTest,
    ::testing::Values(
        Case{"Small", Regular("a: 1\n"), kMaxFileBytes, "a: 1\n", nullptr},
        Case{"Empty", Regular(""), kMaxFileBytes, "", nullptr},
        Case{"AtTheBound", Regular("12345"), 5, "12345", nullptr},
        Case{"OverTheBound", Regular("123456"), 5, nullptr, "larger than 5 bytes"},
        Case{"Oversized",
             [](const fs::path& dir) {
               // Sparse: the size alone refuses it, nothing is read.
               const std::string path = (dir / "huge.yaml").string();
               // Creates the empty file first, because resize_file works only on one that exists.
               std::ofstream(path).close();
               fs::resize_file(path, kMaxFileBytes + 1);
               return path;
             },
             kMaxFileBytes, nullptr, "larger than 16 MiB"},
        Case{"Missing", [](const fs::path& dir) { return (dir / "missing.yaml").string(); }, kMaxFileBytes,
             nullptr, "no such file or directory"},
        Case{"Directory", [](const fs::path& dir) { return dir.string(); }, kMaxFileBytes, nullptr,
             "is a directory"},
        Case{"Fifo",
             [](const fs::path& dir) {
               const std::string path = (dir / "fifo.yaml").string();
               ::mkfifo(path.c_str(), 0600);
               return path;
             },
             kMaxFileBytes, nullptr, "not a regular file"},
        Case{"EndlessDevice", [](const fs::path&) { return std::string("/dev/zero"); }, kMaxFileBytes, nullptr,
             "not a regular file"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nimbrel::shared::files

#include "shared/exec/command_executor.h"

#include <gtest/gtest.h>

#include "shared/exec/captured_output.h"
#include "shared/exec/head_tail_buffer.h"

#include "support/param_names.h"

namespace nimbrel::shared::exec {
namespace {

struct MaskCase {
  std::string input;
  std::string expected;
};

class MaskCredentialsTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCredentialsTest, MasksUserInformationOnly) {
  EXPECT_EQ(MaskCredentials(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MaskCredentialsTest,
    ::testing::Values(
        MaskCase{"https://user:ghp_secret@github.com/org/repo.git", "https://***@github.com/org/repo.git"},
        MaskCase{"https://ghp_secret@github.com/org/repo.git", "https://***@github.com/org/repo.git"},
        MaskCase{"https://user:p@ss@host:8443", "https://***@host:8443"},
        MaskCase{"git+ssh://git@host/x", "git+ssh://***@host/x"},
        MaskCase{"https://github.com/org/repo.git", "https://github.com/org/repo.git"},
        MaskCase{"https://host/path?email=a@b.c", "https://host/path?email=a@b.c"},
        MaskCase{"git@github.com:org/repo.git", "git@github.com:org/repo.git"},
        MaskCase{"admin@example.com", "admin@example.com"},
        MaskCase{"://user:x@host", "://user:x@host"},
        MaskCase{"", ""},
        MaskCase{"fatal: could not read from 'https://u:t@h.io/r' and \"http://t@g.io\"",
                 "fatal: could not read from 'https://***@h.io/r' and \"http://***@g.io\""},
        MaskCase{"a https://x:y@one.io b https://two.io c", "a https://***@one.io b https://two.io c"},
        // A password typed unencoded may hold "/" and "@": no part of it shows.
        MaskCase{"https://user:abc/def@host/org/repo.git", "https://***@host/org/repo.git"},
        MaskCase{"https://user:a@b/c@host/org/repo.git", "https://***@host/org/repo.git"},
        MaskCase{"https://tok/en@host", "https://***@host"},
        MaskCase{"'https://u:x/y@h.io/r' next", "'https://***@h.io/r' next"}),
    nimbrel::testing::NameFrom(&MaskCase::input));

TEST(DisplayCommandLineTest, JoinsWithSingleSpacesWithoutQuoting) {
  EXPECT_EQ(DisplayCommandLine("git", {}), "git");
  EXPECT_EQ(DisplayCommandLine("echo", {"a b"}), "echo a b");
  EXPECT_EQ(DisplayCommandLine("echo", {"", "x"}), "echo  x");
  EXPECT_EQ(DisplayCommandLine("git", {"clone", "https://u:t@github.com/o/r.git", "/tmp/x"}),
            "git clone https://***@github.com/o/r.git /tmp/x");
}

TEST(CommandResultTest, OutputAddsStderrOnlyWhenPresent) {
  CommandResult result;
  result.Stdout = "out";
  EXPECT_EQ(result.Output(), "out");
  result.Stderr = "err";
  EXPECT_EQ(result.Output(), "out\nerr");
}

TEST(HeadTailBufferTest, KeepsEverythingUpToBothLimits) {
  HeadTailBuffer buffer(4, 4);
  buffer.Append("abc");
  buffer.Append("defgh");
  EXPECT_EQ(buffer.Text(), "abcdefgh");
}

TEST(HeadTailBufferTest, KeepsHeadAndTailAndCountsWhatWasLeftOut) {
  HeadTailBuffer buffer(4, 4);
  // Fed in pieces of every size, so the ring wraps in several ways.
  const std::string input = "HEAD-0123456789-abcdefghij-TAIL";
  for (size_t i = 0, step = 1; i < input.size(); i += step, step = step % 5 + 1) {
    buffer.Append(std::string_view(input).substr(i, step));
  }
  EXPECT_EQ(buffer.Text(), "HEAD\n... 23 bytes omitted ...\nTAIL");
  EXPECT_EQ(buffer.total(), input.size());

  HeadTailBuffer one_piece(4, 4);
  one_piece.Append(input);
  EXPECT_EQ(one_piece.Text(), buffer.Text());
}

// Pieces of every size, across the heap-held start and the mapping that
// takes over and grows: the text comes back whole and in order, copies and
// moves keep it, and a cleared output starts over.
TEST(CapturedOutputTest, KeepsEverythingInOrder) {
  CapturedOutput output;
  EXPECT_EQ(output, "");
  std::string expected;
  const size_t sizes[] = {1, 255, 3, 64 * 1024, 0, 1 << 20, 5, 9 << 20, 17};
  char next = 'a';
  for (const size_t size : sizes) {
    const std::string piece(size, next);
    next = next == 'z' ? 'a' : static_cast<char>(next + 1);
    output.Append(piece);
    expected += piece;
    ASSERT_TRUE(output.view() == expected) << "after a piece of " << size;
  }
  const CapturedOutput copy = output;
  EXPECT_TRUE(copy.view() == expected);
  const CapturedOutput moved = std::move(output);
  EXPECT_TRUE(moved.view() == expected);
  EXPECT_TRUE(output.empty());  // NOLINT(bugprone-use-after-move): a moved-from output is empty
  output.Append("again");
  EXPECT_EQ(output, "again");
  output.clear();
  EXPECT_EQ(output.size(), 0U);
}

}  // namespace
}  // namespace nimbrel::shared::exec

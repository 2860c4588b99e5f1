/*
 * Table tests for the check that a resource name is a lower-case DNS label and for the filter that
 * takes control characters out of text bound for the terminal.
 */
#include <gtest/gtest.h>

#include "dev/models/dev_errors.h"
#include "dev/models/names.h"

namespace nimbrel::dev {
namespace {

TEST(ResourceNames, Dns1123Labels) {
  // The longest good name has 63 characters, the label limit; its bad twin has 64.
  for (const char* good :
       {"a", "api", "api-v2", "0abc", "a1-b2", "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij123"}) {
    EXPECT_TRUE(IsResourceName(good)) << good;
  }
  for (const char* bad : {"", "-a", "a-", "-", "--all", "A", "a.b", "a_b", "a b", "a\n", "\xc3\xa9",
                          "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij1234"}) {
    EXPECT_FALSE(IsResourceName(bad)) << bad;
  }
  auto err = ValidateResourceName("-n", "namespace");
  ASSERT_FALSE(err);
  EXPECT_NE(shared::as<ErrInvalidName>(err.error()), nullptr);
}

TEST(StripControl, RemovesWhatCouldDriveTheTerminal) {
  // Escape, bell and carriage return vanish, a tab becomes a space, and a lone byte that is no
  // UTF-8 becomes the replacement character.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain text", "plain text"},
      {"a\x1b[31mred\x1b[0m", "a[31mred[0m"},
      {"tab\there", "tab here"},
      {"line\nnext\r", "line\nnext"},
      {"bell\a del\x7f", "bell del"},
      {"c1 \xc2\x9b csi", "c1  csi"},
      {"caf\xc3\xa9 \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xf0\x9f\x93\xa6"},
      {"lone \x9b byte", "lone \xef\xbf\xbd byte"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StripControl(in), want) << in;
}

}  // namespace
}  // namespace nimbrel::dev

/*
 * Checks how PasswdHomeDir finds a user's home directory in passwd text handed over as a string,
 * so the result does not depend on the accounts of the machine. A row gives the text, a uid and
 * the expected directory, with nullopt where no usable entry exists.
 */
#include "shared/system/paths.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::system {
namespace {

struct PasswdCase {
  const char* name;
  const char* passwd;
  unsigned uid;
  std::optional<std::string> home;
};

class PasswdHome : public ::testing::TestWithParam<PasswdCase> {};

TEST_P(PasswdHome, FindsTheUsersHomeDirectory) {
  EXPECT_EQ(PasswdHomeDir(GetParam().passwd, GetParam().uid), GetParam().home);
}

// In a row's lines the uid is the third field and the home directory the sixth. A matching entry
// with an empty home gives nullopt, not an empty path.
INSTANTIATE_TEST_SUITE_P(
    Entries, PasswdHome,
    ::testing::Values(
        PasswdCase{"Listed", "root:x:0:0:root:/root:/bin/bash\ndev:x:1000:1000:Dev,,,:/home/dev:/bin/zsh\n", 1000,
                   "/home/dev"},
        PasswdCase{"LastLineWithoutNewline", "root:x:0:0:root:/root:/bin/bash", 0, "/root"},
        // "10" must not match uid 1 or 100: fields compare whole.
        PasswdCase{"UidComparedWhole", "a:x:10:10::/home/a:/bin/sh\nb:x:100:100::/home/b:/bin/sh\n", 1, std::nullopt},
        PasswdCase{"NotListed", "root:x:0:0:root:/root:/bin/bash\n", 1000, std::nullopt},
        PasswdCase{"EmptyHome", "dev:x:1000:1000:::/bin/sh\n", 1000, std::nullopt},
        PasswdCase{"MalformedLinesSkipped", "garbage\n:::\ndev:x:1000:1000::/home/dev:/bin/sh\n", 1000, "/home/dev"},
        PasswdCase{"EmptyFile", "", 0, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nimbrel::shared::system

#include "shared/text/secrets.h"

#include <gtest/gtest.h>

#include "shared/text/sanitize.h"

namespace nimbrel::shared::text {
namespace {

// The registry lives as long as the process, so every case uses secrets of
// its own that no other text of this test binary holds.
TEST(SecretsTest, MaskedWhereverTheyAppear) {
  RegisterSecret("");  // no secret: nothing is masked for it
  RegisterSecret("sk/1#2?3@4:5%6 7");
  RegisterSecret("inner-sk");
  RegisterSecret("outer-inner-sk-x");
  RegisterSecret("sk/1#2?3@4:5%6 7");  // twice is once

  struct Case {
    const char* text;
    const char* masked;
  };
  for (const Case& c : {
           Case{"nothing secret here", "nothing secret here"},
           Case{"https://x-access-token:sk/1#2?3@4:5%6 7@host/path", "https://x-access-token:***@host/path"},
           Case{"sk/1#2?3@4:5%6 7sk/1#2?3@4:5%6 7 and again sk/1#2?3@4:5%6 7", "****** and again ***"},
           // The longer secret goes whole, not around the shorter one inside it.
           Case{"a outer-inner-sk-x b inner-sk", "a *** b ***"},
       }) {
    EXPECT_EQ(MaskSecrets(c.text), c.masked) << c.text;
  }
  // What is shown in the terminal or a table cell is masked too.
  EXPECT_EQ(ForTerminal("token: inner-sk\n"), "token: ***\n");
  EXPECT_EQ(ForCell("inner-sk"), "***");
}

}  // namespace
}  // namespace nimbrel::shared::text

// %q and Go duration texts, checked against what Go prints.

#include "shared/text/go_format.h"

#include <climits>

#include <gtest/gtest.h>

namespace nimbrel::shared::text {
namespace {

using namespace std::chrono_literals;

TEST(GoQuote, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"dev", "\"dev\""},
      {"a b", "\"a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there\nnl\rcr", "\"tab\\there\\nnl\\rcr\""},
      {"\a\b\f\v", "\"\\a\\b\\f\\v\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x1b[31m", "\"\\x1b[31m\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},          // printable UTF-8 stays
      {"\xE2\x9C\x93 ok", "\"\xE2\x9C\x93 ok\""},  // ✓
      {"\xF0\x9F\x9A\x80", "\"\xF0\x9F\x9A\x80\""},  // 🚀
      {"\xC2\x85", "\"\\u0085\""},                   // C1 control
      {"\xC2\xA0", "\"\\u00a0\""},                   // no-break space
      {"\xE2\x80\x8B", "\"\\u200b\""},               // zero-width space
      {"\xEF\xBB\xBF", "\"\\ufeff\""},               // byte-order mark
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},       // language tag
      {"\xFF", "\"\\xff\""},                         // invalid byte
      {"\xC3", "\"\\xc3\""},                         // truncated sequence
      {"\xC0\x80", "\"\\xc0\\x80\""},                // overlong encoding
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},       // surrogate
      {"'", "\"'\""},
      {"\xD8\x80", "\"\\u0600\""},                   // Arabic number sign (format)
      {"\xEF\xB7\x90", "\"\\ufdd0\""},               // non-character
      {"\xF3\xB0\x80\x80", "\"\\U000f0000\""},      // plane-15 private use
      {"\xF3\xA0\x84\x80", "\"\xF3\xA0\x84\x80\""},  // variation selector 17 stays
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(go_quote(input), expected) << "input bytes: " << input.size();
  }
}

TEST(GoDuration, Table) {
  const std::vector<std::pair<Duration, std::string>> cases = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1\xC2\xB5s"},
      {1500ns, "1.5\xC2\xB5s"},
      {850200us, "850.2ms"},
      {1ms, "1ms"},
      {1500ms, "1.5s"},
      {2min + 3250ms, "2m3.25s"},
      {1h, "1h0m0s"},
      {90min, "1h30m0s"},
      {300s, "5m0s"},
      {1h + 1ns, "1h0m0.000000001s"},
      {-1500ms, "-1.5s"},
      {-1ns, "-1ns"},
      {-2h, "-2h0m0s"},
      {Duration(LLONG_MAX), "2562047h47m16.854775807s"},
      {Duration(LLONG_MIN), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(go_duration(d), expected) << d.count();
}

TEST(GoQuoteRune, Bytes) {
  EXPECT_EQ(GoQuoteRune('x'), "'x'");
  EXPECT_EQ(GoQuoteRune('\''), "'\\''");
  EXPECT_EQ(GoQuoteRune('\n'), "'\\n'");
  EXPECT_EQ(GoQuoteRune(0x01), "'\\x01'");
  EXPECT_EQ(GoQuoteRune(0x7F), "'\\x7f'");
  EXPECT_EQ(GoQuoteRune(0x85), "'\\u0085'");
  EXPECT_EQ(GoQuoteRune(0xC3), "'\xC3\x83'");
}

TEST(GoBackquoteList, BackquotesWhereItCan) {
  EXPECT_EQ(GoBackquoteList({}), "[]");
  EXPECT_EQ(GoBackquoteList({"x", "a b"}), "[`x` `a b`]");
  EXPECT_EQ(GoBackquoteList({"a`b", "n\nl", "\xFF"}), "[\"a`b\" \"n\\nl\" \"\\xff\"]");
  EXPECT_EQ(GoBackquoteList({"tab\there", "\xC3\xA9"}), "[`tab\there` `\xC3\xA9`]");
}

}  // namespace
}  // namespace nimbrel::shared::text

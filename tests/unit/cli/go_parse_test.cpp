// The Go parsers behind flag values: what they accept and their error texts.

#include "cli/go_parse.h"

#include <chrono>

#include <gtest/gtest.h>

namespace nimbrel::cli {
namespace {

using namespace std::chrono_literals;

// Checks the parsers that turn flag text into numbers, booleans, durations and lists, one table of
// inputs for each result kind. Accepted inputs are compared by value and rejected ones mostly by
// their exact message, because those messages end up inside the errors shown for a flag. The loops
// assert success or failure before reading the value or the error, and print the input so that a
// failing row can be found. The parsers are called directly, without a command tree.
TEST(ParseGoInt, AcceptsGoSyntax) {
  // The prefix selects the base, and a bare leading zero means octal: 017 is 1*8 + 7 = 15. An
  // underscore may stand between digits or right after a prefix.
  const std::vector<std::pair<std::string, int64_t>> ok = {
      {"0", 0},       {"42", 42},     {"-7", -7},           {"+7", 7},   {"0x1F", 31}, {"0X1f", 31},
      {"0o17", 15},   {"017", 15},    {"0b101", 5},         {"1_000", 1000}, {"0x_1F", 31},
      {"-9223372036854775808", INT64_MIN}, {"9223372036854775807", INT64_MAX}};
  for (const auto& [text, value] : ok) {
    auto got = ParseGoInt(text);
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(*got, value) << text;
  }
}

TEST(ParseGoInt, Errors) {
  // "08" fails because 8 is not an octal digit. 9223372036854775808 is one above INT64_MAX and is
  // reported as out of range, not as bad syntax.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"abc", "strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {"08", "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"1__0", "strconv.ParseInt: parsing \"1__0\": invalid syntax"},
      {"_1", "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"1_", "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {" 1", "strconv.ParseInt: parsing \" 1\": invalid syntax"},
      {"-", "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"9223372036854775808", "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"99999999999999999999", "strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
  };
  for (const auto& [text, message] : bad) {
    auto got = ParseGoInt(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message(), message);
  }
  // The limits can be narrowed: 3000000000 fits in 64 bits but lies above INT32_MAX, 2147483647.
  EXPECT_EQ(ParseGoInt("3000000000", INT32_MIN, INT32_MAX).error().message(),
            "strconv.ParseInt: parsing \"3000000000\": value out of range");
}

// Only these spellings count. Mixed case such as "tRUE" is refused, and so is the empty string.
TEST(ParseGoBool, AllSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseGoBool(t), true) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseGoBool(f), false) << f;
  for (const char* bad : {"yes", "tRUE", "", "2"}) EXPECT_FALSE(ParseGoBool(bad)) << bad;
}

TEST(ParseGoDuration, AcceptsGoSyntax) {
  // Parts add up, so 1m30s is 60 + 30 = 90 seconds, and digits may be missing on one side of the
  // point. The micro sign and the Greek letter mu are different characters, and both are accepted.
  // The last row is the largest value that nanoseconds in 64 bits can hold.
  const std::vector<std::pair<std::string, std::chrono::nanoseconds>> ok = {
      {"0", 0ns},          {"30s", 30s},        {"1m30s", 90s},          {"1.5h", 90min},
      {"-1.5s", -1500ms},  {"+2m", 2min},       {"300ms", 300ms},        {"1us", 1us},
      {"1\xC2\xB5s", 1us}, {"1\xCE\xBCs", 1us}, {".5s", 500ms},          {"5.s", 5s},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"2562047h47m16.854775807s", std::chrono::nanoseconds(INT64_MAX)}};
  for (const auto& [text, value] : ok) {
    auto got = ParseGoDuration(text);
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(*got, value) << text;
  }
}

TEST(ParseGoDuration, Errors) {
  // Only zero may go without a unit. 3000000h is about 1.08e19 ns, above the limit of about
  // 9.22e18, and overflow is reported as an invalid duration. Bytes outside ASCII are escaped in
  // the message.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "time: invalid duration \"\""},
      {"-", "time: invalid duration \"-\""},
      {"5", "time: missing unit in duration \"5\""},
      {"1m5", "time: missing unit in duration \"1m5\""},
      {"5x", "time: unknown unit \"x\" in duration \"5x\""},
      {"1\xC3\xA9", "time: unknown unit \"\\xc3\\xa9\" in duration \"1\\xc3\\xa9\""},
      {".s", "time: invalid duration \".s\""},
      {"s", "time: invalid duration \"s\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
  };
  for (const auto& [text, message] : bad) {
    auto got = ParseGoDuration(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message(), message);
  }
}

TEST(ReadCsvRecord, FieldsAndQuotes) {
  // Only the first record is read, and empty lines before it are skipped. Empty text gives no
  // fields, whereas a single comma gives two empty ones. Spaces are kept, and a doubled quote
  // inside quotes stands for one.
  const std::vector<std::pair<std::string, std::vector<std::string>>> ok = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {" a , b ", {" a ", " b "}},
      {"a,b\nc,d", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"\n\na", {"a"}},
      {"\"multi\nline\",x", {"multi\nline", "x"}},
  };
  for (const auto& [text, fields] : ok) {
    auto got = ReadCsvRecord(text);
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(*got, fields) << text;
  }
}

TEST(ReadCsvRecord, Errors) {
  // Columns start at 1: in x,a"b the quote is the fourth character. A quote left open is reported
  // just past the end, so "abc with its opening quote gives column 5. A lone line break holds no
  // record and gives EOF, unlike empty text.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a\"b", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"x,a\"b", "parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"\"ab\"c", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"abc", "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"\"a\nb", "record on line 1; parse error on line 2, column 2: extraneous or missing \" in quoted-field"},
      {"\n", "EOF"},
  };
  for (const auto& [text, message] : bad) {
    auto got = ReadCsvRecord(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message(), message) << text;
  }
}

// A comma, a quote or a leading space forces quotes, and inner quotes are doubled. An empty field
// is written as nothing, which leaves the trailing comma.
TEST(WriteCsvRecord, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(WriteCsvRecord({}), "");
  EXPECT_EQ(WriteCsvRecord({"a", "b"}), "a,b");
  EXPECT_EQ(WriteCsvRecord({"a,b", "c\"d", " e", ""}), "\"a,b\",\"c\"\"d\",\" e\",");
}


}  // namespace
}  // namespace nimbrel::cli

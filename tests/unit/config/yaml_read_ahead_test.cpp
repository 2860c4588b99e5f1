// Shapes that would make yaml-cpp's scanner hold the whole text as tokens
// are refused before it reads them; brackets and runs of tokens that are
// text, or that stay within bounds, still load.

#include <gtest/gtest.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/yaml_read_ahead.h"
#include "config/yaml_reader.h"
#include "config_test_support.h"

namespace nimbrel::config {
namespace {

using testing::Repeat;

const std::string kTooManyTokens = "more than 131072 tokens on one line or in one flow collection";
const std::string kTooDeep = "nesting deeper than 256 levels";
constexpr size_t kMiB = size_t{1} << 20;

struct Refused {
  std::string name;
  std::string text;
  std::string message;
};

class RefusedBeforeReading : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedBeforeReading, NamingWhereAndWhy) {
  auto parsed = ParseYaml(GetParam().text, "values.yaml");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "values.yaml: " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RefusedBeforeReading,
    ::testing::Values(
        Refused{"UnclosedSequences", std::string(kMiB, '['), "line 1, column 257: " + kTooDeep},
        Refused{"UnclosedMappings", std::string(kMiB, '{'), "line 1, column 257: " + kTooDeep},
        Refused{"MixedOneALine", Repeat("[\n{\n", kMiB / 4), "line 257, column 1: " + kTooDeep},
        Refused{"BehindAKeyAndAnEntry", "a:\n  - " + std::string(kMiB, '['), "line 2, column 261: " + kTooDeep},
        Refused{"AfterAClosedOne", "a: [[x]]\nb: " + Repeat("[{", 200), "line 2, column 260: " + kTooDeep},
        // In a flow collection a quote inside a plain scalar is text, so the
        // brackets after it are structure.
        Refused{"QuoteInsideAPlainScalar", "a: [x \"y " + std::string(300, '[') + "\"]",
                "line 1, column 265: " + kTooDeep},
        // A less indented line ends the block scalar: its brackets are structure.
        Refused{"AfterABlockScalar", "- key: |\n    text\n  " + std::string(300, '['),
                "line 3, column 259: " + kTooDeep},
        Refused{"FlatSequenceOnOneLine", "[" + Repeat("1,", 70'000) + "1]", "line 1, column 1: " + kTooManyTokens},
        Refused{"FlatSequenceOverLines", "a:\n- [\n" + Repeat("  1,\n", 70'000) + "]",
                "line 2, column 3: " + kTooManyTokens},
        Refused{"FlatMappingOverLines", "{\n" + Repeat("\"k\": \"v\",\n", 40'000) + "}",
                "line 1, column 1: " + kTooManyTokens},
        Refused{"CollectionsSideBySide", "- " + Repeat("[x] ", 50'000), "line 1, column 3: " + kTooManyTokens},
        Refused{"AnchorsOnOneLine", Repeat("&a ", 140'000) + "x", "line 1, column 1: " + kTooManyTokens},
        Refused{"QuotedScalarsOnOneLine", "x: 1\n" + Repeat("'a' ", 140'000), "line 2, column 1: " + kTooManyTokens}),
    [](const auto& param_info) { return param_info.param.name; });

struct Loads {
  std::string name;
  std::string text;
};

class LoadsAsBefore : public ::testing::TestWithParam<Loads> {};

TEST_P(LoadsAsBefore, WithoutComplaint) {
  auto parsed = ParseYaml(GetParam().text);
  EXPECT_TRUE(parsed) << parsed.error().message();
}

const std::string kBrackets = std::string(300, '[') + std::string(300, '{');

INSTANTIATE_TEST_SUITE_P(
    Shapes, LoadsAsBefore,
    ::testing::Values(
        Loads{"DoubleQuoted", "a: \"" + kBrackets + "\\\"" + kBrackets + "\"\nb: 1\n"},
        Loads{"SingleQuoted", "a: '" + kBrackets + "''" + kBrackets + "'\nb: 1\n"},
        Loads{"QuotedInAFlowCollection", "a: [\"" + kBrackets + "\", '" + kBrackets + "']\n"},
        Loads{"QuotedOverLinesInAFlowCollection", "a: [\"x\n  " + kBrackets + "\", y]\n"},
        Loads{"PlainText", "a: see " + kBrackets + "\nb:\n- x " + kBrackets + "\n"},
        Loads{"PlainTextOverLines", "a: see\n  " + kBrackets + "\nb: 1\n"},
        Loads{"Comments", "# " + kBrackets + "\na: 1 # " + kBrackets + "\nb: [1, # " + kBrackets + "\n  2]\n"},
        Loads{"LiteralBlockScalar", "a:\n  b: |\n    " + kBrackets + "\n\n    " + kBrackets + "\n  c: 1\n"},
        Loads{"FoldedBlockScalarInAnEntry", "- k: >-\n    " + kBrackets + "\n- 2\n"},
        Loads{"ExplicitIndentation", "a: |2\n    " + kBrackets + "\n   " + kBrackets + "\nb: 1\n"},
        Loads{"NestedToTheLimit", std::string(256, '[') + std::string(256, ']')},
        Loads{"JsonStyle", "{\"a\":[{\"b\":\"[[\"},{\"c\":1}],\"d\":\"{\"}"},
        Loads{"FlowCollectionUpToTheBound", "a: [" + Repeat("1,", 65'533) + "1]\n"},
        Loads{"LongTextOnOneLine", "a: " + Repeat("word ", 300'000) + "\nb: \"" + Repeat("word ", 300'000) + "\"\n"},
        Loads{"ManyLinesOfFlowCollections", Repeat("- [1, 2, {a: b}]\n", 50'000)}),
    [](const auto& param_info) { return param_info.param.name; });

// Flow collections as yaml-cpp reports them, counted by the bracket that
// opened them (a pair inside a sequence is a mapping without one).
class FlowDepth : public YAML::EventHandler {
 public:
  explicit FlowDepth(std::string_view text) : text_(text) {}
  size_t deepest() const { return deepest_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    open(mark);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    open(mark);
  }
  void OnMapEnd() override { close(); }

 private:
  void open(const YAML::Mark& mark) {
    const auto at = static_cast<size_t>(mark.pos);
    const bool bracket = at < text_.size() && (text_[at] == '[' || text_[at] == '{') &&
                         std::find(brackets_.begin(), brackets_.end(), at) == brackets_.end();
    opened_by_bracket_.push_back(bracket);
    if (!bracket) return;
    brackets_.push_back(at);
    deepest_ = std::max(deepest_, brackets_.size());
  }
  void close() {
    if (opened_by_bracket_.back()) brackets_.pop_back();
    opened_by_bracket_.pop_back();
  }

  std::string_view text_;
  std::vector<bool> opened_by_bracket_;
  std::vector<size_t> brackets_;
  size_t deepest_ = 0;
};

// A random value of a few levels: block and flow collections, and scalars
// whose text holds brackets, quotes and comment signs.
class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : random_(seed) {}

  std::string Document() { return block(0, 0); }

  // `text` with a random piece put in at a random place, so that the scan
  // also meets what is not quite YAML.
  std::string Mutated(std::string text) {
    static const std::vector<std::string> kPieces = {"[", "]", "{", "}", ",", ": ", "\"", "'", " #", "\n",
                                                     "- ", "? ", "|\n", "&a ", "\t", "\\"};
    text.insert(random_() % (text.size() + 1), kPieces[random_() % kPieces.size()]);
    return text;
  }

 private:
  std::string scalar(bool in_flow) {
    static const std::vector<std::string> kScalars = {"x", "a b", "\"q [ { #\"", "'s '' ] }'", "\"e \\\" [\"",
                                                      "p[q", "u #v", "&an x", "!t y", "\"m\n  [\""};
    std::string s = kScalars[random_() % kScalars.size()];
    if (!in_flow && random_() % 4 == 0) s += " z [ {";
    return s;
  }

  std::string flow(int depth) {
    if (depth > 4 || random_() % 3 == 0) return scalar(true);
    const bool mapping = random_() % 2 == 0;
    std::string out = mapping ? "{" : "[";
    const size_t count = random_() % 4;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) out += random_() % 3 == 0 ? ",\n  # c [\n " : ", ";
      if (mapping) out += scalar(true) + ": ";
      out += flow(depth + 1);
    }
    return out + (mapping ? "}" : "]");
  }

  std::string block(int depth, size_t indent) {
    const std::string pad(indent, ' ');
    std::string out;
    const size_t count = 1 + random_() % 3;
    const bool sequence = random_() % 2 == 0;
    for (size_t i = 0; i < count; ++i) {
      out += pad + (sequence ? "- " : "k" + std::to_string(i) + ": ");
      switch (depth > 2 ? random_() % 3 : random_() % 5) {
        case 0:
          out += scalar(false) + (random_() % 3 == 0 ? " # [ {" : "") + "\n";
          break;
        case 1:
          out += flow(0) + "\n";
          break;
        case 2:
          out += std::string(random_() % 2 == 0 ? "|" : ">-") + "\n" + pad + "    [ { \" ' #\n\n" + pad + "    ] x\n";
          break;
        default:
          out += "\n" + block(depth + 1, indent + 2);
      }
    }
    return out;
  }

  std::mt19937 random_;
};

// The scan must never take for text what yaml-cpp reads as a bracket: on
// random values files, and on the same with a piece out of place, it counts
// at least the flow nesting yaml-cpp reads.
TEST(ReadAheadScan, CountsEveryBracketYamlCppReads) {
  RandomValues values(20261216);
  size_t compared = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::string document = values.Document();
    for (const std::string& text : {document, values.Mutated(document)}) {
      std::istringstream in(text);
      FlowDepth depth(text);
      try {
        YAML::Parser parser(in);
        parser.HandleNextDocument(depth);
      } catch (const std::exception&) {
        continue;  // events before a fault do not tell which bracket opened them
      }
      if (depth.deepest() == 0) continue;
      ++compared;
      EXPECT_TRUE(FindUnboundedReadAhead(text, depth.deepest() - 1)) << text;
    }
  }
  EXPECT_GT(compared, 1000u);
}

}  // namespace
}  // namespace nimbrel::config

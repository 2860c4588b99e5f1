/*
 * Checks which texts Parse turns into a JSON document and which it discards, such as malformed or
 * empty input, two documents in one text and nesting beyond kMaxNesting. A refusal shows as a
 * discarded value, so the test looks only at that flag. Nested builds deep inputs on both sides of
 * the limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/json/parse.h"

namespace nimbrel::shared::json {
namespace {

// `depth` arrays (or objects with one member "a") around `core`.
std::string Nested(std::size_t depth, bool objects, const std::string& core = "1") {
  // Nested(2, false) gives [[1]] and Nested(2, true) gives {"a":{"a":1}}.
  std::string text;
  // An object level takes six bytes, five to open and one to close; an array level takes two, so
  // arrays reserve more than they use.
  text.reserve(depth * 6 + core.size());
  for (std::size_t i = 0; i < depth; ++i) text += objects ? R"({"a":)" : "[";
  text += core;
  for (std::size_t i = 0; i < depth; ++i) text += objects ? '}' : ']';
  return text;
}

struct Case {
  const char* name;
  std::string text;
  bool readable;
};

class ParseTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseTest, ReadsOrDiscards) {
  const nlohmann::json document = Parse(GetParam().text);
  EXPECT_EQ(!document.is_discarded(), GetParam().readable);
}

// In the last row the outer object counts as a level too: kMaxNesting objects inside `deep` make
// kMaxNesting + 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTest,
    ::testing::Values(Case{"Scalar", "42", true}, Case{"Object", R"({"a":[1,{"b":null}]})", true},
                      Case{"NotJson", "not json", false}, Case{"Empty", "", false},
                      Case{"TwoDocuments", "[] []", false}, Case{"ArraysAtTheLimit", Nested(kMaxNesting, false), true},
                      Case{"ArraysBeyondTheLimit", Nested(kMaxNesting + 1, false), false},
                      Case{"ObjectsAtTheLimit", Nested(kMaxNesting, true), true},
                      Case{"ObjectsBeyondTheLimit", Nested(kMaxNesting + 1, true), false},
                      // Deep enough to exhaust the stack of any recursive walk.
                      Case{"FarBeyondTheLimit", Nested(300'000, false), false},
                      Case{"DeepButUnterminated", std::string(300'000, '['), false},
                      Case{"DeepInsideALaterMember", R"({"ok":1,"deep":)" + Nested(kMaxNesting, true) + "}", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nimbrel::shared::json

#include "shared/ui/prompts.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::shared::ui {
namespace {

using testing::Answer;
using testing::ScriptedPrompter;

std::string Check(const Validator& validate, const std::string& input) {
  auto status = validate(input);
  return status ? "ok" : status.error().message();
}

TEST(ValidatorsTest, NonEmpty) {
  auto validate = ValidateNonEmpty("cluster name");
  struct Case {
    const char* input;
    const char* result;
  } cases[] = {
      {"dev", "ok"}, {" dev ", "ok"}, {"", "cluster name cannot be empty"}, {"   ", "cluster name cannot be empty"},
      {"\t\n", "cluster name cannot be empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(validate, c.input), c.result) << '"' << c.input << '"';
}

TEST(ValidatorsTest, IntRange) {
  auto validate = ValidateIntRange("node count", 1, 10);
  const std::string range = "node count must be between 1 and 10";
  const std::string number = "please enter a valid number for node count";
  struct Case {
    const char* input;
    std::string result;
  } cases[] = {
      {"1", "ok"},      {"10", "ok"},         {"+5", "ok"},     {"0", range},          {"11", range},
      {"-3", range},    {"99999999999", range}, {"3.5", number}, {"", number},          {"abc", number},
      {" 3", number},   {"3 ", number},       {"0x3", number},  {"-", number},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(validate, c.input), c.result) << '"' << c.input << '"';
}

TEST(PromptsTest, ConfirmDeletionAsksWithTheNameInCyanAndDefaultNo) {
  testing::OutputCapture out(true);
  ScriptedPrompter prompter({Answer{false}});
  ScopedPrompter scope(&prompter);
  auto answer = ConfirmDeletion("cluster", "dev");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0], "confirm: Are you sure you want to delete cluster '\x1b[36mdev\x1b[0m'?");
}

// Records the requests the prompt functions make.
class RecordingPrompter : public Prompter {
 public:
  Result<bool> Confirm(const std::string& message, bool default_answer) override {
    confirm_default = default_answer;
    last = message;
    return default_answer;
  }
  Result<Selection> Select(const std::string& label, const std::vector<std::string>& items, bool searchable) override {
    last = label;
    was_searchable = searchable;
    return Selection{static_cast<int>(items.size()) - 1, items.back()};
  }
  Result<std::string> Input(const InputRequest& request) override {
    last = request.label;
    masked = request.masked;
    default_value = request.default_value;
    has_validator = static_cast<bool>(request.validate);
    return std::string("typed");
  }
  std::string last;
  bool confirm_default = false;
  bool was_searchable = false;
  bool masked = false;
  bool has_validator = false;
  std::string default_value;
};

TEST(PromptsTest, FunctionsPassTheirRequestToTheCurrentPrompter) {
  RecordingPrompter prompter;
  {
    ScopedPrompter scope(&prompter);
    EXPECT_TRUE(*ConfirmActionInteractive("Go?", true));
    EXPECT_TRUE(prompter.confirm_default);

    auto picked = SelectFromList("Pick", {"a", "b"});
    EXPECT_EQ(picked->index, 1);
    EXPECT_FALSE(prompter.was_searchable);
    SelectFromListWithSearch("Find", {"a"});
    EXPECT_TRUE(prompter.was_searchable);

    GetInput("Name", "dev", ValidateNonEmpty("name"));
    EXPECT_FALSE(prompter.masked);
    EXPECT_EQ(prompter.default_value, "dev");
    EXPECT_TRUE(prompter.has_validator);
    GetMaskedInput("Token", nullptr);
    EXPECT_TRUE(prompter.masked);
    EXPECT_EQ(prompter.default_value, "");
    EXPECT_FALSE(prompter.has_validator);
  }
  // Out of scope: the terminal prompter again.
  EXPECT_NE(&CurrentPrompter(), &prompter);
}

TEST(PromptsTest, ScopedPromptersNest) {
  RecordingPrompter outer;
  RecordingPrompter inner;
  ScopedPrompter a(&outer);
  {
    ScopedPrompter b(&inner);
    EXPECT_EQ(&CurrentPrompter(), &inner);
  }
  EXPECT_EQ(&CurrentPrompter(), &outer);
}

}  // namespace
}  // namespace nimbrel::shared::ui

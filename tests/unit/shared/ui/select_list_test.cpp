#include "shared/ui/select_list.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

Key Char(const char* text) { return {KeyType::kChar, text}; }
Key Of(KeyType type) { return {type, {}}; }

std::vector<std::string> Items(int count) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back("item" + std::to_string(i));
  return items;
}

class SelectListTest : public ::testing::Test {
 protected:
  testing::OutputCapture plain_{false};
};

TEST_F(SelectListTest, FirstFrame) {
  SelectList list("Select a cluster", {"dev", "prod"}, false);
  EXPECT_EQ(list.Frame(), (std::vector<std::string>{
                              "Use the arrow keys to navigate: ↓ ↑ → ← ",
                              "Select a cluster?",
                              "  → dev",
                              "    prod",
                          }));
  SelectList searchable("Pick", {"a"}, true);
  EXPECT_EQ(searchable.Frame()[0], "Use the arrow keys to navigate: ↓ ↑ → ← and / toggles search");
}

TEST_F(SelectListTest, ColouredRows) {
  testing::OutputCapture colour(true);
  SelectList list("L", {"dev", "prod"}, false);
  auto frame = list.Frame();
  EXPECT_EQ(frame[2], "  → \x1b[36mdev\x1b[0m");
  EXPECT_EQ(frame[3], "    \x1b[37mprod\x1b[0m");
  EXPECT_EQ(list.ChosenLine(), "✓ \x1b[32mdev\x1b[0m");
}

TEST_F(SelectListTest, MovesWithArrowsAndVimKeysWithoutWrapping) {
  SelectList list("L", Items(3), false);
  struct Step {
    Key key;
    int index;
  } steps[] = {
      {Of(KeyType::kUp), 0},   {Of(KeyType::kDown), 1}, {Char("j"), 2}, {Char("j"), 2},
      {Of(KeyType::kDown), 2}, {Char("k"), 1},          {Char("x"), 1}, {Of(KeyType::kUnknown), 1},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(list.Handle(step.key), SelectList::Outcome::kContinue);
    EXPECT_EQ(list.Current().index, step.index);
  }
  EXPECT_EQ(list.Handle(Of(KeyType::kEnter)), SelectList::Outcome::kChosen);
  EXPECT_EQ(list.Current().item, "item1");
  EXPECT_EQ(list.ChosenLine(), "✓ item1");
}

TEST_F(SelectListTest, ScrollsFiveRowsWithMarkers) {
  SelectList list("L", Items(8), false);
  auto rows = [&list] {
    auto frame = list.Frame();
    return std::vector<std::string>(frame.begin() + 2, frame.end());
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"  → item0", "    item1", "    item2", "    item3", "↓   item4"}));
  for (int i = 0; i < 5; ++i) list.Handle(Of(KeyType::kDown));
  EXPECT_EQ(rows(), (std::vector<std::string>{"↑   item1", "    item2", "    item3", "    item4", "↓ → item5"}));
  list.Handle(Of(KeyType::kRight));
  EXPECT_EQ(list.Current().index, 7);
  EXPECT_EQ(rows(), (std::vector<std::string>{"↑   item3", "    item4", "    item5", "    item6", "  → item7"}));
  list.Handle(Of(KeyType::kLeft));
  EXPECT_EQ(list.Current().index, 2);
  list.Handle(Of(KeyType::kLeft));
  EXPECT_EQ(list.Current().index, 0);
  EXPECT_EQ(rows()[0], "  → item0");
}

TEST_F(SelectListTest, PagingAShortListGoesToTheEnds) {
  SelectList list("L", Items(3), false);
  list.Handle(Of(KeyType::kRight));
  EXPECT_EQ(list.Current().index, 2);
  list.Handle(Of(KeyType::kLeft));
  EXPECT_EQ(list.Current().index, 0);
}

TEST_F(SelectListTest, SearchIsCaseInsensitiveAndReturnsTheFullListIndex) {
  SelectList list("Service", {"Billing", "api-gateway", "users-api"}, true);
  list.Handle(Char("/"));
  EXPECT_TRUE(list.Searching());
  for (const char* c : {"A", "P", "I", "-"}) list.Handle(Char(c));
  EXPECT_EQ(list.Frame(), (std::vector<std::string>{"Search: API-", "Service?", "  → api-gateway"}));
  EXPECT_EQ(list.Handle(Of(KeyType::kEnter)), SelectList::Outcome::kChosen);
  EXPECT_EQ(list.Current().index, 1);
  EXPECT_EQ(list.Current().item, "api-gateway");
}

TEST_F(SelectListTest, SearchTypesVimKeysAndBackspaceWidens) {
  SelectList list("L", {"jk-one", "two", "jk-three"}, true);
  list.Handle(Char("/"));
  list.Handle(Char("j"));
  list.Handle(Char("k"));
  EXPECT_EQ(list.Frame()[0], "Search: jk");
  EXPECT_EQ(list.Frame().size(), 4u);
  list.Handle(Of(KeyType::kDown));
  EXPECT_EQ(list.Current().index, 2);
  list.Handle(Char("z"));
  EXPECT_EQ(list.Frame().back(), "  No results");
  EXPECT_EQ(list.Handle(Of(KeyType::kEnter)), SelectList::Outcome::kContinue);
  list.Handle(Of(KeyType::kBackspace));
  EXPECT_EQ(list.Frame().size(), 4u);
  // Leaving search shows everything again.
  list.Handle(Char("/"));
  EXPECT_FALSE(list.Searching());
  EXPECT_EQ(list.Frame().size(), 5u);
}

TEST_F(SelectListTest, SlashIsNotSearchWhenNotSearchable) {
  SelectList list("L", {"a", "b"}, false);
  list.Handle(Char("/"));
  EXPECT_FALSE(list.Searching());
}

TEST_F(SelectListTest, InterruptAndEndOfInput) {
  SelectList list("L", {"a"}, true);
  EXPECT_EQ(list.Handle(Of(KeyType::kCtrlC)), SelectList::Outcome::kInterrupted);
  EXPECT_EQ(list.Handle(Of(KeyType::kCtrlD)), SelectList::Outcome::kEndOfInput);
  EXPECT_EQ(list.Handle(Of(KeyType::kEndOfInput)), SelectList::Outcome::kEndOfInput);
}

}  // namespace
}  // namespace nimbrel::shared::ui

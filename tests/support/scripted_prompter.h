#pragma once
// A Prompter that answers from a queue of scripted answers, in order, and
// records the questions it was asked. Running out of answers fails the test.

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "shared/ui/prompter.h"

namespace nimbrel::testing {

struct Answer {
  // bool for Confirm, int (index) or std::string (item text) for Select,
  // std::string for Input; an Error makes the prompt fail with it.
  std::variant<bool, int, std::string, shared::Error> value;
};

class ScriptedPrompter : public shared::ui::Prompter {
 public:
  ScriptedPrompter() = default;
  explicit ScriptedPrompter(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {}
  // Out of line: inlined into a test body, GCC 12 at -O3 warns that the
  // variant's inactive alternatives "may be used uninitialized".
  void Push(Answer answer);

  shared::Result<bool> Confirm(const std::string& message, bool default_value) override;
  shared::Result<shared::ui::Selection> Select(const std::string& label, const std::vector<std::string>& items,
                                               bool searchable) override;
  // Runs the validator like the terminal does: an answer it rejects is
  // recorded in `rejections` and the next answer is taken.
  shared::Result<std::string> Input(const shared::ui::InputRequest& request) override;

  // "confirm: <message>", "select: <label>", "input: <label>" in order.
  std::vector<std::string> asked;
  std::vector<std::string> rejections;
  [[nodiscard]] size_t remaining() const { return answers_.size(); }

 private:
  Answer next(const std::string& what);
  std::deque<Answer> answers_;
};

}  // namespace nimbrel::testing

#pragma once
// The state of a select list: the highlighted item, the visible window, the
// search text, and the lines that show it. Keys in, frames out; the terminal
// prompter only reads keys and draws.

#include <string>
#include <vector>

#include "shared/ui/key_decoder.h"
#include "shared/ui/prompter.h"

namespace nimbrel::shared::ui {

class SelectList {
 public:
  static constexpr size_t kVisibleRows = 5;

  enum class Outcome { kContinue, kChosen, kInterrupted, kEndOfInput };

  SelectList(std::string label, std::vector<std::string> items, bool searchable);

  Outcome Handle(const Key& key);
  // The help (or search) line, the label line and the visible rows.
  [[nodiscard]] std::vector<std::string> Frame() const;
  // The line left on screen after the choice.
  [[nodiscard]] std::string ChosenLine() const;
  // The highlighted item, index in the full list; index -1 when nothing matches.
  [[nodiscard]] Selection Current() const;
  [[nodiscard]] bool Searching() const { return searching_; }

 private:
  void move(long delta);
  void filter();
  void keepCursorVisible();

  std::string label_;
  std::vector<std::string> items_;
  bool searchable_;
  bool searching_ = false;
  std::string search_;
  std::vector<size_t> visible_;  // indexes into items_ that match the search
  size_t cursor_ = 0;            // position in visible_
  size_t top_ = 0;               // first row shown, position in visible_
};

}  // namespace nimbrel::shared::ui

/*
 * Keeps a scrolling, searchable list as plain state: a key goes into Handle, which moves the
 * cursor or changes the search, and Frame then renders the result as lines. The search yields
 * visible_, a list of indexes into items_, and both cursor_ and top_ are positions in that list,
 * so a change to the search has to go through filter() before the next frame.
 */
#include "shared/ui/select_list.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "shared/ui/style.h"

namespace nimbrel::shared::ui {

namespace {

// Unicode lower case, so "É" finds "é" as "A" finds "a".
std::string Lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t pos = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, size - pos, &cp);
    // A byte that is not valid UTF-8 is copied unchanged and skipped alone, so the loop still
    // advances and such text can still match itself.
    if (used < 0) {
      out.push_back(text[static_cast<size_t>(pos)]);
      ++pos;
      continue;
    }
    // A code point takes at most four bytes in UTF-8.
    std::array<utf8proc_uint8_t, 4> encoded{};
    const utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_tolower(cp), encoded.data());
    out.append(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
    pos += used;
  }
  return out;
}


}  // namespace

SelectList::SelectList(std::string label, std::vector<std::string> items, bool searchable)
    : label_(std::move(label)), items_(std::move(items)), searchable_(searchable) {
  filter();
}

void SelectList::filter() {
  // Keep the highlighted item highlighted when it still matches.
  const Selection before = Current();
  visible_.clear();
  const std::string needle = Lower(search_);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (needle.empty() || Lower(items_[i]).find(needle) != std::string::npos) visible_.push_back(i);
  }
  cursor_ = 0;
  top_ = 0;
  if (before.index >= 0) {
    auto found = std::find(visible_.begin(), visible_.end(), static_cast<size_t>(before.index));
    if (found != visible_.end()) cursor_ = static_cast<size_t>(found - visible_.begin());
  }
  keepCursorVisible();
}

void SelectList::keepCursorVisible() {
  if (cursor_ < top_) top_ = cursor_;
  // Scrolls just far enough to make the cursor the last row: with five rows, cursor 7 and top 0
  // give top 3.
  if (cursor_ >= top_ + kVisibleRows) top_ = cursor_ + 1 - kVisibleRows;
}

void SelectList::move(long delta) {
  if (visible_.empty()) return;
  const long last = static_cast<long>(visible_.size()) - 1;
  // Signed arithmetic lets a step up from 0 reach -1 and be clamped to 0; the list does not wrap
  // around.
  cursor_ = static_cast<size_t>(std::clamp(static_cast<long>(cursor_) + delta, 0L, last));
  keepCursorVisible();
}

SelectList::Outcome SelectList::Handle(const Key& key) {
  constexpr auto kPage = static_cast<long>(kVisibleRows);
  switch (key.type) {
    case KeyType::kCtrlC:
      return Outcome::kInterrupted;
    case KeyType::kCtrlD:
    case KeyType::kEndOfInput:
      return Outcome::kEndOfInput;
    case KeyType::kEnter:
      // Enter does nothing without a match, so kChosen means Current() holds a real item.
      return visible_.empty() ? Outcome::kContinue : Outcome::kChosen;
    case KeyType::kUp:
      move(-1);
      break;
    case KeyType::kDown:
      move(1);
      break;
    case KeyType::kRight:
      // A page forward: the window moves by a page and the cursor with it.
      if (visible_.size() > kVisibleRows) {
        // The window stops at the last full page. With 12 matches, top 0 and cursor 1 become 5 and
        // 6, then 7 and 11.
        top_ = std::min(top_ + kVisibleRows, visible_.size() - kVisibleRows);
        cursor_ = std::min(cursor_ + kVisibleRows, visible_.size() - 1);
        keepCursorVisible();
      } else {
        move(kPage);
      }
      break;
    case KeyType::kLeft:
      // The comparisons keep the unsigned subtraction from wrapping below zero: top 7 and cursor 9
      // become 2 and 4, and the next press gives 0 and 0.
      top_ = top_ > kVisibleRows ? top_ - kVisibleRows : 0;
      cursor_ = cursor_ > kVisibleRows ? cursor_ - kVisibleRows : 0;
      keepCursorVisible();
      break;
    case KeyType::kBackspace:
      if (searching_ && !search_.empty()) {
        EraseLastCharacter(search_);
        filter();
      }
      break;
    case KeyType::kEscape:
      if (searching_) {
        searching_ = false;
        search_.clear();
        filter();
      }
      break;
    case KeyType::kChar:
      if (searchable_ && key.text == "/") {
        // The slash is tested before search text, so it closes an open search and can't be part of
        // one. Likewise j and k move the cursor only outside a search.
        searching_ = !searching_;
        search_.clear();
        filter();
      } else if (searching_) {
        search_ += key.text;
        filter();
      } else if (key.text == "j") {
        move(1);
      } else if (key.text == "k") {
        move(-1);
      }
      break;
    default:
      break;
  }
  return Outcome::kContinue;
}

std::vector<std::string> SelectList::Frame() const {
  std::vector<std::string> lines;
  if (searching_) {
    lines.push_back("Search: " + search_);
  } else {
    std::string help = "Use the arrow keys to navigate: ↓ ↑ → ← ";
    if (searchable_) help += "and / toggles search";
    lines.push_back(Sgr("2", help));
  }
  lines.push_back(label_ + "?");
  if (visible_.empty()) {
    lines.push_back("  " + Gray("No results"));
    return lines;
  }
  const size_t end = std::min(top_ + kVisibleRows, visible_.size());
  for (size_t row = top_; row < end; ++row) {
    std::string marker = " ";
    if (row == top_ && top_ > 0) marker = "↑";
    // Arrows mark hidden rows: with 12 matches and top 2, row 2 gets the up arrow and row 6 the
    // down arrow. They never compete for a row, as matches below the window mean it is five rows
    // long.
    if (row + 1 == end && end < visible_.size()) marker = "↓";
    const std::string& item = items_[visible_[row]];
    std::string line = marker + " ";
    line += row == cursor_ ? "→ " + Cyan(item) : "  " + White(item);
    lines.push_back(std::move(line));
  }
  return lines;
}

Selection SelectList::Current() const {
  if (visible_.empty() || cursor_ >= visible_.size()) return {};
  const size_t index = visible_[cursor_];
  return {static_cast<int>(index), items_[index]};
}

std::string SelectList::ChosenLine() const { return "✓ " + Green(Current().item); }

}  // namespace nimbrel::shared::ui

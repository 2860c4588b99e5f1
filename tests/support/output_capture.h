/*
 * Redirects the shared Terminal into a string. The constructor swaps in its own sink and colour
 * setting and the destructor puts the earlier ones back, so nested guards must end in reverse
 * order.
 */
#pragma once
// Captures everything printed through the Terminal for the guard's lifetime.

#include <string>

#include "shared/ui/terminal.h"

namespace nimbrel::testing {

class OutputCapture {
 public:
  explicit OutputCapture(bool color = false) {
    auto& term = shared::ui::Terminal::Get();
    previous_color_ = term.ColorEnabled();
    term.SetColor(color);
    // The sink holds this object's address, so the object must stay where it is; copying is
    // deleted.
    previous_ = term.SetSink([this](std::string_view text) { text_.append(text); });
  }
  ~OutputCapture() {
    auto& term = shared::ui::Terminal::Get();
    term.SetSink(previous_);
    term.SetColor(previous_color_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  [[nodiscard]] const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
  shared::ui::Terminal::Sink previous_;
  bool previous_color_ = false;
};

}  // namespace nimbrel::testing

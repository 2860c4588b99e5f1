#pragma once
// An animated progress line. On a terminal the frames animate on a thread;
// elsewhere (and on a dumb terminal) the text is printed once and then the
// final line, no frames.

#include <memory>
#include <string>
#include <string_view>

namespace nimbrel::shared::ui {

class Spinner {
 public:
  // Starts at once. `show_timer` appends " (<elapsed>s)" to the line.
  explicit Spinner(std::string text, bool show_timer = false);
  ~Spinner();  // stops if still active
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  void UpdateText(std::string text);
  // Each ends the spinner: erase the line, print the matching prefixed
  // message with `text` (or the current text when empty).
  void Success(std::string_view text = {});
  void Fail(std::string_view text = {});  // ERROR badge
  void Warning(std::string_view text = {});
  void Info(std::string_view text = {});
  // Ends it leaving the last frame and text on screen, then a newline.
  void Stop();
  [[nodiscard]] bool IsActive() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbrel::shared::ui

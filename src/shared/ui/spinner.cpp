#include "shared/ui/spinner.h"

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {

namespace {

constexpr std::array<std::string_view, 4> kFrames = {"▀ ", " ▀", " ▄", "▄ "};
constexpr auto kFrameInterval = std::chrono::milliseconds(200);
// Carriage return, then (after the line) erase whatever a longer earlier
// line left behind.
constexpr std::string_view kEraseLine = "\r\x1b[2K";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

struct Spinner::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::string text;
  bool show_timer = false;
  bool active = true;
  bool animated = false;  // only on a terminal that can move the cursor
  size_t frame = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::thread animator;

  // The spinner line for the current frame; caller holds `mutex`.
  std::string Line() const {
    std::string line = "\r";
    line += kFrames[frame % kFrames.size()];
    line += ' ';
    line += text;
    if (show_timer) {
      auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      line += fmt::format(" ({}s)", std::llround(elapsed));
    }
    line += kEraseToEnd;
    return line;
  }

  void Animate() {
    std::unique_lock lock(mutex);
    while (active) {
      Terminal::Get().Write(Line());
      wake.wait_for(lock, kFrameInterval, [this] { return !active; });
      if (active) ++frame;
    }
  }

  // Ends the animation; returns false when it had already ended.
  bool End() {
    {
      std::lock_guard lock(mutex);
      if (!active) return false;
      active = false;
    }
    wake.notify_all();
    if (animator.joinable()) animator.join();
    return true;
  }

  void Finish(MessageKind kind, std::string_view given) {
    if (!End()) return;
    std::string message(given);
    if (message.empty()) {
      std::lock_guard lock(mutex);
      message = text;
    }
    auto& terminal = Terminal::Get();
    std::string out = animated ? std::string(kEraseLine) : std::string();
    out += terminal.Format(kind, message);
    terminal.Write(out);
  }
};

Spinner::Spinner(std::string text, bool show_timer) : impl_(std::make_unique<Impl>()) {
  impl_->text = std::move(text);
  impl_->show_timer = show_timer;
  impl_->animated = Terminal::Get().CursorControl();
  if (impl_->animated) {
    impl_->animator = std::thread([impl = impl_.get()] { impl->Animate(); });
  } else {
    // A log, a pipe or a dumb terminal gets the text once, never animation
    // frames nor erased lines.
    Terminal::Get().Println(impl_->text);
  }
}

Spinner::~Spinner() {
  // Dropped while spinning (an early return): clear the line so whatever is
  // printed next starts on a clean line.
  if (impl_->End() && impl_->animated) Terminal::Get().Write(kEraseLine);
}

void Spinner::UpdateText(std::string text) {
  std::lock_guard lock(impl_->mutex);
  impl_->text = std::move(text);
  if (impl_->active && impl_->animated) Terminal::Get().Write(impl_->Line());
}

void Spinner::Success(std::string_view text) { impl_->Finish(MessageKind::kSuccess, text); }
void Spinner::Fail(std::string_view text) { impl_->Finish(MessageKind::kError, text); }
void Spinner::Warning(std::string_view text) { impl_->Finish(MessageKind::kWarning, text); }
void Spinner::Info(std::string_view text) { impl_->Finish(MessageKind::kInfo, text); }

void Spinner::Stop() {
  if (!impl_->End()) return;
  if (impl_->animated) {
    std::lock_guard lock(impl_->mutex);
    Terminal::Get().Write(impl_->Line() + "\n");
  }
}

bool Spinner::IsActive() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->active;
}

}  // namespace nimbrel::shared::ui

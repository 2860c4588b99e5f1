#include "status/status_watch.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "shared/error/ending.h"
#include "shared/ui/redrawn_block.h"
#include "shared/ui/terminal.h"
#include "status/status_layout.h"

namespace nimbrel::status {
namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

// What a block off a terminal is compared on: the lines with every duration
// at zero, so that time passing alone prints nothing new.
std::vector<std::string> Unaged(StatusView view, size_t columns) {
  view.ReadAt = {};
  return StatusLines(view, columns);
}

// The block as a screen of `rows` shows it: the cursor cannot reach above
// the screen's top, so what does not fit is counted, not drawn.
std::vector<std::string> Fitted(std::vector<std::string> lines, size_t rows) {
  const size_t room = rows > 2 ? rows - 2 : 1;
  if (lines.size() <= room) return lines;
  const size_t hidden = lines.size() - (room - 1);
  lines.resize(room - 1);
  lines.push_back(fmt::format("... {} more lines: enlarge the window or run nimbrel status", hidden));
  return lines;
}

// The cursor hidden while the block is redrawn, shown again however the
// watch ends.
class HiddenCursor {
 public:
  explicit HiddenCursor(bool hide) : hidden_(hide) {
    if (hidden_) shared::ui::Terminal::Get().Write(kHideCursor);
  }
  ~HiddenCursor() {
    if (hidden_) shared::ui::Terminal::Get().Write(kShowCursor);
  }
  HiddenCursor(const HiddenCursor&) = delete;
  HiddenCursor& operator=(const HiddenCursor&) = delete;

 private:
  bool hidden_;
};

}  // namespace

shared::Status WatchStatus(const shared::Context& ctx, const StatusOptions& options, const WatchOptions& watch) {
  auto& terminal = shared::ui::Terminal::Get();
  const HiddenCursor cursor(watch.InPlace);
  shared::ui::RedrawnBlock block;
  std::vector<std::string> last_block;
  // One column spare: a line that fills the last column leaves some
  // terminals waiting to wrap, and the next cursor move lands a row off.
  const size_t columns = watch.Columns > 1 ? watch.Columns - 1 : watch.Columns;
  while (true) {
    auto view = ReadStatus(ctx, options);
    if (!view) break;
    if (watch.InPlace) {
      // One write per redraw: an interruption never leaves half a block.
      terminal.Write(block.Draw(Fitted(StatusLines(*view, columns), watch.Rows)));
    } else if (auto key = Unaged(*view, columns); key != last_block) {
      last_block = std::move(key);
      std::string text =
          fmt::format("Status at {:%H:%M:%S} UTC\n", std::chrono::floor<std::chrono::seconds>(view->ReadAt));
      for (const auto& line : StatusLines(*view, columns)) text += line + "\n";
      terminal.Write(text + "\n");
    }
    if (!ctx.WaitFor(watch.Interval)) break;
  }
  // Only an interruption ends a watch well; a closed output or a passed
  // deadline is the run's ending as usual.
  const auto end = shared::EndOf(ctx);
  if (shared::EndingOf(end) == shared::Ending::kInterrupted) return shared::Ok();
  return shared::Fail(end);
}

}  // namespace nimbrel::status

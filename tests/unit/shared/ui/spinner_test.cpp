#include "shared/ui/spinner.h"

#include <gtest/gtest.h>

#include <thread>

#include "shared/ui/terminal.h"
#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

using testing::OutputCapture;

// Pretends stdout is (or is not) a terminal, capable or dumb, for the
// guard's lifetime.
class TerminalKind {
 public:
  explicit TerminalKind(bool is_terminal, bool dumb = false)
      : previous_(Terminal::Get().IsTerminal()), previous_cursor_(Terminal::Get().CursorControl()) {
    Terminal::Get().SetIsTerminal(is_terminal);
    if (dumb) Terminal::Get().SetCursorControl(false);
  }
  ~TerminalKind() {
    Terminal::Get().SetIsTerminal(previous_);
    Terminal::Get().SetCursorControl(previous_cursor_);
  }

 private:
  bool previous_;
  bool previous_cursor_;
};

TEST(SpinnerTest, NonTerminalPrintsTextOnceThenTheFinalLine) {
  struct Case {
    const char* name;
    void (*finish)(Spinner&);
    const char* expected;
  } cases[] = {
      {"success", [](Spinner& s) { s.Success("done"); }, "Working\n SUCCESS  done\n"},
      {"fail with current text", [](Spinner& s) { s.Fail(); }, "Working\n  ERROR   Working later\n"},
      {"warning", [](Spinner& s) { s.Warning("careful"); }, "Working\n WARNING  careful\n"},
      {"info", [](Spinner& s) { s.Info("note"); }, "Working\n INFO  note\n"},
      {"stop", [](Spinner& s) { s.Stop(); }, "Working\n"},
  };
  // A dumb terminal cannot take a frame back: it gets what a pipe gets.
  for (const bool dumb_terminal : {false, true}) {
    TerminalKind kind(dumb_terminal, dumb_terminal);
    for (const auto& c : cases) {
      OutputCapture out(false);
      {
        Spinner spinner("Working", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(dumb_terminal ? 250 : 0));
        spinner.UpdateText("Working later");
        c.finish(spinner);
        EXPECT_FALSE(spinner.IsActive());
        spinner.Success("ignored: already ended");
      }
      EXPECT_EQ(out.text(), c.expected) << c.name << (dumb_terminal ? " (dumb terminal)" : "");
    }
  }
}

TEST(SpinnerTest, DroppedOnADumbTerminalErasesNothing) {
  TerminalKind kind(true, true);
  OutputCapture out(false);
  { Spinner spinner("Working"); }
  EXPECT_EQ(out.text(), "Working\n");
}

TEST(SpinnerTest, TerminalAnimatesAndErasesTheLineBeforeTheResult) {
  TerminalKind kind(true);
  OutputCapture out(false);
  {
    Spinner spinner("Loading");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    spinner.Success("Loaded");
  }
  const std::string& text = out.text();
  EXPECT_EQ(text.rfind("\r▀  Loading", 0), 0u) << text;
  EXPECT_NE(text.find("\r ▀ Loading"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\r\x1b[2K SUCCESS  Loaded\n")) << text;
}

TEST(SpinnerTest, StopLeavesTheLastFrameAndEndsTheLine) {
  TerminalKind kind(true);
  OutputCapture out(false);
  Spinner spinner("Loading", true);
  spinner.Stop();
  EXPECT_TRUE(out.text().ends_with("\r▀  Loading (0s)\x1b[K\n")) << out.text();
}

TEST(SpinnerTest, UpdateTextFromAnotherThread) {
  TerminalKind kind(true);
  OutputCapture out(false);
  Spinner spinner("start");
  std::thread updater([&spinner] {
    for (int i = 0; i < 50; ++i) spinner.UpdateText("step " + std::to_string(i));
  });
  updater.join();
  spinner.Info();
  EXPECT_TRUE(out.text().ends_with(" INFO  step 49\n")) << out.text();
}

}  // namespace
}  // namespace nimbrel::shared::ui

#include "shared/text/sanitize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbrel::shared::text {
namespace {

constexpr const char* kBad = "\xEF\xBF\xBD";

TEST(Sanitize, ControlCharactersNeverReachTheTerminal) {
  struct Case {
    std::string input, terminal, cell;
  };
  const std::string bad = kBad;
  const std::vector<Case> cases = {
      {"plain name-1", "plain name-1", "plain name-1"},
      {"caf\xC3\xA9 \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xF0\x9F\x9A\x80", "caf\xC3\xA9 \xF0\x9F\x9A\x80"},
      // Retitling the terminal, clearing the screen, moving back over a line.
      {"\x1B]0;owned\x07x", bad + "]0;owned" + bad + "x", bad + "]0;owned" + bad + "x"},
      {"a\x1B[2Jb", "a" + bad + "[2Jb", "a" + bad + "[2Jb"},
      {"ok\rFAIL", "ok" + bad + "FAIL", "ok" + bad + "FAIL"},
      // A forged table row inside one cell.
      {"dev\nprod  running", "dev\nprod  running", "dev" + bad + "prod  running"},
      {"a\tb", "a\tb", "a" + bad + "b"},
      {"del\x7F", "del" + bad, "del" + bad},
      // C1 controls as UTF-8 (CSI is U+009B) and bytes that are not UTF-8.
      {"x\xC2\x9B" "2J", "x" + bad + "2J", "x" + bad + "2J"},
      {"\xFF\xFE", bad + bad, bad + bad},
      {std::string("nul\0x", 5), "nul" + bad + "x", "nul" + bad + "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForTerminal(c.input), c.terminal) << c.input;
    EXPECT_EQ(ForCell(c.input), c.cell) << c.input;
  }
}

}  // namespace
}  // namespace nimbrel::shared::text

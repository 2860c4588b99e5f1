// Runs one real terminal prompt so the end-to-end tests can drive it through
// a pseudo-terminal. Test-only; never installed.
//
//   prompt_driver confirm <question> yes|no
//   prompt_driver input <label> [default] [--nonempty] [--range MIN MAX]
//   prompt_driver masked <label> <expected>      (never prints what was typed)
//   prompt_driver select <label> <item>...
//   prompt_driver search <label> <item>...
//
// With PROMPT_DRIVER_SHOW_PID set, the process id is printed first.
//
// Prints the answer or "error: <message>" (exit status 2; 1 for an
// interruption), then the terminal mode found afterwards, to show the prompt
// put it back. A prompt that ends the command silently exits 1, printing
// nothing.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/error/outcome.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace ui = nimbrel::shared::ui;

namespace {

void ReportTerminalMode() {
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  auto on = [](bool flag) { return flag ? "on" : "off"; };
  ui::Println(std::string("tty: echo=") + on((mode.c_lflag & ECHO) != 0) + " icanon=" + on((mode.c_lflag & ICANON) != 0) +
              " isig=" + on((mode.c_lflag & ISIG) != 0));
}

int Usage() {
  std::fputs("usage: prompt_driver confirm|input|masked|select|search <label> [...]\n", stderr);
  return 64;
}

template <class T>
int Finish(const nimbrel::shared::Result<T>& result, const std::string& answer) {
  if (!result) {
    // A prompt that ends the whole command (Ctrl+C at a yes/no question)
    // has said all there is to say: the program's main path prints nothing
    // more either.
    if (const int code = nimbrel::shared::ReportedExitCode(result.error()); code >= 0) return code;
    ui::Println("error: " + result.error().message());
    ReportTerminalMode();
    return nimbrel::shared::IsInterrupted(result.error()) ? 1 : 2;
  }
  ui::Println(answer);
  ReportTerminalMode();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::string label = argv[2];
  std::vector<std::string> rest(argv + 3, argv + argc);
  // Lets a test send this process a signal while it waits for a key.
  if (std::getenv("PROMPT_DRIVER_SHOW_PID") != nullptr) ui::Println("pid: " + std::to_string(::getpid()));

  if (mode == "confirm") {
    auto answer = ui::ConfirmActionInteractive(label, !rest.empty() && rest[0] == "yes");
    return Finish(answer, answer ? std::string("answer: ") + (*answer ? "yes" : "no") : "");
  }
  if (mode == "input") {
    std::string default_value;
    ui::Validator validate;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == "--nonempty") {
        validate = ui::ValidateNonEmpty(label);
      } else if (rest[i] == "--range" && i + 2 < rest.size()) {
        validate = ui::ValidateIntRange(label, std::stoi(rest[i + 1]), std::stoi(rest[i + 2]));
        i += 2;
      } else {
        default_value = rest[i];
      }
    }
    auto value = ui::GetInput(label, default_value, validate);
    return Finish(value, value ? "value: [" + *value + "]" : "");
  }
  if (mode == "masked") {
    if (rest.empty()) return Usage();
    auto value = ui::GetMaskedInput(label, ui::ValidateNonEmpty(label));
    return Finish(value, value ? (*value == rest[0] ? "value matches" : "value differs") : "");
  }
  if (mode == "select" || mode == "search") {
    auto picked = mode == "select" ? ui::SelectFromList(label, rest) : ui::SelectFromListWithSearch(label, rest);
    return Finish(picked, picked ? "picked: " + std::to_string(picked->index) + " " + picked->item : "");
  }
  return Usage();
}

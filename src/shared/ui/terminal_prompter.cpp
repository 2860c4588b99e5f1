#include "shared/ui/terminal_prompter.h"

#include <optional>

#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/live_area.h"
#include "shared/ui/raw_terminal.h"
#include "shared/ui/select_list.h"
#include "shared/ui/style.h"
#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {

namespace {

void Write(std::string_view text) { Terminal::Get().Write(text); }

size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}


// The text being typed into an input prompt.
class InputField {
 public:
  explicit InputField(const InputRequest& request) : request_(request), untouched_(!request.default_value.empty()) {}

  // The value Enter would submit.
  [[nodiscard]] std::string Value() const { return untouched_ ? request_.default_value : typed_; }

  void Type(const std::string& text) {
    if (untouched_) typed_.clear();  // the first key replaces the default
    untouched_ = false;
    typed_ += text;
  }
  void Backspace() {
    if (untouched_) {
      // Editing starts from the default, unless it was never shown.
      typed_ = request_.masked ? std::string() : request_.default_value;
      untouched_ = false;
    }
    EraseLastCharacter(typed_);
  }

  // What the line shows after the label: the default (dimmed) until a key
  // is typed; '*' per typed character for masked input, never the default.
  [[nodiscard]] std::string Shown(bool final) const {
    if (request_.masked) return std::string(CodePoints(typed_), '*');
    // A default may come from a file: shown, never sent as it is.
    if (untouched_) return final ? text::ForCell(request_.default_value) : Gray(text::ForCell(request_.default_value));
    return typed_;
  }

  [[nodiscard]] std::optional<std::string> Problem() const {
    if (!request_.validate) return std::nullopt;
    auto status = request_.validate(Value());
    if (status) return std::nullopt;
    return status.error().message();
  }

 private:
  const InputRequest& request_;
  bool untouched_;
  std::string typed_;
};

// Ctrl+C at a yes/no question ends the whole command at once: the line is
// ended so the shell's prompt starts on a new one, and nothing more is
// printed on the way out.
shared::Error confirmationInterrupted() { return Reported(1, Interrupted("^C")); }

}  // namespace

Result<bool> TerminalPrompter::Confirm(const std::string& message, bool default_value) {
  auto keyboard = RawTerminal::Open();
  if (!keyboard) return Fail(keyboard.error());
  Write(message + (default_value ? " [Y/n]: " : " [y/N]: "));
  while (true) {
    auto key = (*keyboard)->ReadKey();
    if (!key) {
      (*keyboard)->Restore();
      Write("\n");
      return Fail(IsInterrupted(key.error()) ? confirmationInterrupted() : key.error());
    }
    bool answer = default_value;
    switch (key->type) {
      case KeyType::kEnter:
        break;
      case KeyType::kChar:
        if (key->text == "y" || key->text == "Y") {
          answer = true;
        } else if (key->text == "n" || key->text == "N") {
          answer = false;
        } else {
          continue;
        }
        break;
      case KeyType::kCtrlC:
        (*keyboard)->Restore();
        Write("\n");
        return Fail(confirmationInterrupted());
      case KeyType::kEndOfInput:
        return Fail("cannot read the answer: the terminal closed");
      default:
        continue;
    }
    (*keyboard)->Restore();
    Write((answer ? Green("Yes") : Red("No")) + "\n");
    return answer;
  }
}

Result<std::string> TerminalPrompter::Input(const InputRequest& request) {
  auto keyboard = RawTerminal::Open();
  if (!keyboard) return Fail(keyboard.error());
  InputField field(request);
  LiveArea area;
  const std::string prompt = request.label + ": ";
  std::optional<std::string> problem;  // shown once Enter was refused
  auto draw = [&](bool final) {
    std::vector<std::string> lines{prompt + field.Shown(final)};
    if (problem && !final) lines.push_back(Red(*problem));
    Write(area.Draw(lines, 0));
  };
  draw(false);
  while (true) {
    auto key = (*keyboard)->ReadKey();
    if (!key) {
      Write("\n");
      return Fail(key.error());
    }
    switch (key->type) {
      case KeyType::kEnter:
        problem = field.Problem();
        if (!problem) {
          draw(true);
          Write("\n");
          return field.Value();
        }
        break;
      case KeyType::kCtrlC:
        problem.reset();
        draw(true);
        Write("\n");
        return Fail(Interrupted("^C"));
      case KeyType::kEndOfInput:
        Write("\n");
        return Fail("^D");
      case KeyType::kChar:
        field.Type(key->text);
        break;
      case KeyType::kBackspace:
        field.Backspace();
        break;
      default:
        continue;
    }
    // Once refused, the message follows the text until it is valid.
    if (problem) problem = field.Problem();
    draw(false);
  }
}

Result<Selection> TerminalPrompter::Select(const std::string& label, const std::vector<std::string>& items,
                                           bool searchable) {
  if (items.empty()) return Fail("no items to select from");
  auto keyboard = RawTerminal::Open();
  if (!keyboard) return Fail(keyboard.error());
  SelectList list(label, items, searchable);
  LiveArea area;
  Write(area.Draw(list.Frame()));
  while (true) {
    auto key = (*keyboard)->ReadKey();
    if (!key) {
      Write(area.Clear());
      return Fail(key.error());
    }
    switch (list.Handle(*key)) {
      case SelectList::Outcome::kContinue:
        Write(area.Draw(list.Frame()));
        break;
      case SelectList::Outcome::kChosen:
        Write(area.Clear() + list.ChosenLine() + "\n");
        return list.Current();
      case SelectList::Outcome::kInterrupted:
        Write(area.Clear());
        return Fail(Interrupted("^C"));
      case SelectList::Outcome::kEndOfInput:
        Write(area.Clear());
        return Fail("^D");
    }
  }
}

}  // namespace nimbrel::shared::ui

#pragma once
// The prompts, behind an interface: the terminal implementation reads keys
// in raw mode; tests install a scripted one.

#include <functional>
#include <string>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::shared::ui {

// Returns an error whose message is shown under the input while it fails.
using Validator = std::function<Status(const std::string&)>;

struct Selection {
  int index = -1;  // position in the full list
  std::string item;
};

struct InputRequest {
  std::string label;
  std::string default_value;
  Validator validate;  // may be empty
  bool masked = false;  // echo '*' per typed character; the default is never shown
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Yes/no. Ctrl+C ends the whole command: an already reported interruption
  // (shared::Reported(1, Interrupted)) that callers pass up untouched.
  virtual Result<bool> Confirm(const std::string& message, bool default_value) = 0;
  // Fails with an ErrInterrupted error ("^C") on Ctrl+C or a signal, and
  // "^D" at end of input.
  virtual Result<Selection> Select(const std::string& label, const std::vector<std::string>& items,
                                   bool searchable) = 0;
  // Fails with an ErrInterrupted error ("^C") on Ctrl+C or a signal.
  virtual Result<std::string> Input(const InputRequest& request) = 0;
};

// The process-wide prompter: the terminal one unless a test installed another.
Prompter& CurrentPrompter();
// Installs `prompter` (not owned) until the returned guard ends; nullptr restores the terminal one.
class ScopedPrompter {
 public:
  explicit ScopedPrompter(Prompter* prompter);
  ~ScopedPrompter();
  ScopedPrompter(const ScopedPrompter&) = delete;
  ScopedPrompter& operator=(const ScopedPrompter&) = delete;

 private:
  Prompter* previous_;
};

}  // namespace nimbrel::shared::ui

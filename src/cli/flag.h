#pragma once
// One command-line flag: its names, usage text, default and the variable it
// writes. Values are parsed with the Go rules users of kubectl/helm/k3d know.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/error/error.h"
#include "shared/text/go_format.h"

namespace nimbrel::cli {

enum class FlagType { kBool, kString, kInt, kStrings, kDuration };

class Flag {
 public:
  // The variable a flag writes: the caller's, or the flag's own when the
  // caller passed nullptr.
  using Target = std::variant<bool*, std::string*, int*, std::vector<std::string>*, shared::Duration*>;

  Flag(std::string name, std::string shorthand, std::string usage, Target target);
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  // One character or empty.
  [[nodiscard]] const std::string& shorthand() const { return shorthand_; }
  [[nodiscard]] const std::string& usage() const { return usage_; }
  [[nodiscard]] FlagType type() const;
  // The type's name in getter errors: bool, string, int, stringSlice, duration.
  [[nodiscard]] std::string_view type_name() const;
  // The default as text, as captured at registration ("false", "3", "[a,b]", "30s").
  [[nodiscard]] const std::string& default_text() const { return default_text_; }
  [[nodiscard]] bool default_is_zero() const;
  // True once the command line set the flag.
  [[nodiscard]] bool changed() const { return changed_; }
  [[nodiscard]] bool hidden() const { return hidden_; }
  // A boolean flag takes no separate value: "--f" means true.
  [[nodiscard]] bool takes_value() const { return type() != FlagType::kBool; }

  // Leaves the flag out of help and completion; it still parses.
  Flag& Hide(bool hidden = true) {
    hidden_ = hidden;
    return *this;
  }

  // A text flag that takes only these values (compared exactly); shell
  // completion offers them. Anything else is refused by Set with
  // `must be one of "a", "b"`.
  Flag& OneOf(std::vector<std::string> values) {
    choices_ = std::move(values);
    return *this;
  }
  // Empty when any value goes.
  [[nodiscard]] const std::vector<std::string>& choices() const { return choices_; }

  // Parses `value` into the target. The error is the parser's own text
  // (strconv.ParseInt: parsing "x": invalid syntax); callers add context.
  shared::Status Set(std::string_view value);
  // The current value as text, as the default is written.
  [[nodiscard]] std::string ValueText() const;

  [[nodiscard]] const Target& target() const { return target_; }

 private:
  std::string name_;
  std::string shorthand_;
  std::string usage_;
  Target target_;
  std::string default_text_;
  bool changed_ = false;
  bool hidden_ = false;
  std::vector<std::string> choices_;
};

}  // namespace nimbrel::cli

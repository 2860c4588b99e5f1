#pragma once
// The flags one command declares, either for itself only (`Flags()`) or for
// itself and every command below it (`PersistentFlags()`).

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/flag.h"
#include "shared/error/error.h"
#include "shared/text/go_format.h"

namespace nimbrel::cli {

class Command;

class FlagSet {
 public:
  explicit FlagSet(Command* owner) : owner_(owner) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Registration, in pflag's argument order. `target` receives the default at
  // once and the parsed value later; nullptr keeps the value inside the flag
  // (read it back by name). `shorthand` is one character or empty. Declaring
  // a name or shorthand twice in one set is a programming error (aborts).
  Flag& Bool(bool* target, std::string name, std::string shorthand, bool default_value, std::string usage);
  Flag& String(std::string* target, std::string name, std::string shorthand, std::string default_value,
               std::string usage);
  Flag& Int(int* target, std::string name, std::string shorthand, int default_value, std::string usage);
  // A list of texts: each occurrence is one CSV record ("a,b" gives two
  // items); the first occurrence replaces the default, later ones append.
  Flag& Strings(std::vector<std::string>* target, std::string name, std::string shorthand,
                std::vector<std::string> default_value, std::string usage);
  // Go duration syntax: 30s, 1m30s, 1.5h.
  Flag& Duration(shared::Duration* target, std::string name, std::string shorthand,
                 shared::Duration default_value, std::string usage);

  // This set only.
  [[nodiscard]] Flag* Lookup(std::string_view name) const;
  [[nodiscard]] Flag* LookupShorthand(std::string_view shorthand) const;
  // In the order declared.
  [[nodiscard]] std::vector<Flag*> All() const;

  // Reading by name, as a command sees its flags: its own (local and
  // persistent) first, then the persistent flags of the nearest ancestor that
  // declares the name. Errors: "flag accessed but not defined: x",
  // "trying to get bool value of flag of type string".
  [[nodiscard]] shared::Result<bool> GetBool(std::string_view name) const;
  [[nodiscard]] shared::Result<std::string> GetString(std::string_view name) const;
  [[nodiscard]] shared::Result<int> GetInt(std::string_view name) const;
  [[nodiscard]] shared::Result<std::vector<std::string>> GetStrings(std::string_view name) const;
  [[nodiscard]] shared::Result<shared::Duration> GetDuration(std::string_view name) const;
  // True when the command line set the flag (same lookup as the getters).
  [[nodiscard]] bool Changed(std::string_view name) const;

 private:
  using Owned = std::variant<bool, std::string, int, std::vector<std::string>, shared::Duration>;
  template <class T>
  T* storage(T* target);
  Flag& add(std::string name, std::string shorthand, std::string usage, Flag::Target target);
  [[nodiscard]] shared::Result<const Flag*> typed(std::string_view name, FlagType type,
                                                 std::string_view type_name) const;

  Command* owner_;
  std::vector<std::unique_ptr<Flag>> flags_;
  std::deque<Owned> owned_;  // deque: addresses stay valid as it grows
};

}  // namespace nimbrel::cli

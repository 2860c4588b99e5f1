/*
 * Keeps the flags that one command declares and reads their values back by name and type. Each
 * declaring method picks where the value lives, writes the default there and passes the pointer to
 * add(), so later reads through Flag::target() see whatever was last stored in that one variable.
 * The typed getters and Changed() search through the owning command when there is one, while
 * Lookup(), LookupShorthand() and All() see this set alone.
 */
#include "cli/flag_set.h"

#include <cstdio>
#include <cstdlib>

#include "cli/command.h"

namespace nimbrel::cli {

template <class T>
T* FlagSet::storage(T* target) {
  // The caller's variable is used directly and must outlive the flag, which holds only this
  // pointer.
  if (target != nullptr) return target;
  owned_.emplace_back(T{});
  // The element was just built from a T, so std::get finds that alternative. Earlier flags point
  // into the same deque, and a container that moved its elements on growth would leave those
  // pointers dangling.
  return &std::get<T>(owned_.back());
}

// Runs after the default has been written to the target. Clashes are looked for in this set only,
// by a linear scan.
Flag& FlagSet::add(std::string name, std::string shorthand, std::string usage, Flag::Target target) {
  // Captures `name` by reference, so every check has to come before the push_back that moves the
  // name away.
  const auto die = [&](const char* what) {
    std::fprintf(stderr, "cli: %s: %s\n", what, name.c_str());
    std::abort();
  };
  if (name.empty()) die("flag without a name");
  if (shorthand.size() > 1) die("shorthand longer than one character");
  if (Lookup(name) != nullptr) die("flag redefined");
  if (!shorthand.empty() && LookupShorthand(shorthand) != nullptr) die("shorthand redefined for flag");
  // The Flag sits behind a unique_ptr, so the reference returned here survives growth of the
  // vector.
  flags_.push_back(std::make_unique<Flag>(std::move(name), std::move(shorthand), std::move(usage), target));
  return *flags_.back();
}

Flag& FlagSet::Bool(bool* target, std::string name, std::string shorthand, bool default_value, std::string usage) {
  bool* t = storage(target);
  *t = default_value;
  return add(std::move(name), std::move(shorthand), std::move(usage), t);
}

Flag& FlagSet::String(std::string* target, std::string name, std::string shorthand, std::string default_value,
                      std::string usage) {
  std::string* t = storage(target);
  *t = std::move(default_value);
  return add(std::move(name), std::move(shorthand), std::move(usage), t);
}

Flag& FlagSet::Int(int* target, std::string name, std::string shorthand, int default_value, std::string usage) {
  int* t = storage(target);
  *t = default_value;
  return add(std::move(name), std::move(shorthand), std::move(usage), t);
}

Flag& FlagSet::Strings(std::vector<std::string>* target, std::string name, std::string shorthand,
                       std::vector<std::string> default_value, std::string usage) {
  std::vector<std::string>* t = storage(target);
  *t = std::move(default_value);
  return add(std::move(name), std::move(shorthand), std::move(usage), t);
}

Flag& FlagSet::Duration(shared::Duration* target, std::string name, std::string shorthand,
                        shared::Duration default_value, std::string usage) {
  shared::Duration* t = storage(target);
  *t = default_value;
  return add(std::move(name), std::move(shorthand), std::move(usage), t);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(std::string_view shorthand) const {
  // Without this test an empty shorthand would match the first flag declared without one.
  if (shorthand.empty()) return nullptr;
  for (const auto& f : flags_) {
    if (f->shorthand() == shorthand) return f.get();
  }
  return nullptr;
}

// The pointers are borrowed: the set still owns the flags.
std::vector<Flag*> FlagSet::All() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

shared::Result<const Flag*> FlagSet::typed(std::string_view name, FlagType type, std::string_view type_name) const {
  // With an owner, the flag found may belong to another command's set.
  const Flag* flag = owner_ != nullptr ? owner_->FindFlag(name) : Lookup(name);
  if (flag == nullptr) return shared::Fail("flag accessed but not defined: " + std::string(name));
  if (flag->type() != type) {
    return shared::Fail("trying to get " + std::string(type_name) + " value of flag of type " +
                        std::string(flag->type_name()));
  }
  return flag;
}

shared::Result<bool> FlagSet::GetBool(std::string_view name) const {
  // typed() has already matched the flag type, which is what lets std::get name the pointer kind.
  // The result is a copy of the value.
  return typed(name, FlagType::kBool, "bool").map([](const Flag* f) { return *std::get<bool*>(f->target()); });
}

shared::Result<std::string> FlagSet::GetString(std::string_view name) const {
  return typed(name, FlagType::kString, "string").map([](const Flag* f) {
    return *std::get<std::string*>(f->target());
  });
}

shared::Result<int> FlagSet::GetInt(std::string_view name) const {
  return typed(name, FlagType::kInt, "int").map([](const Flag* f) { return *std::get<int*>(f->target()); });
}

shared::Result<std::vector<std::string>> FlagSet::GetStrings(std::string_view name) const {
  return typed(name, FlagType::kStrings, "stringSlice").map([](const Flag* f) {
    return *std::get<std::vector<std::string>*>(f->target());
  });
}

shared::Result<shared::Duration> FlagSet::GetDuration(std::string_view name) const {
  return typed(name, FlagType::kDuration, "duration").map([](const Flag* f) {
    return *std::get<shared::Duration*>(f->target());
  });
}

// An undefined name gives false rather than an error, so the answer alone does not tell an unset
// flag from an unknown one.
bool FlagSet::Changed(std::string_view name) const {
  const Flag* flag = owner_ != nullptr ? owner_->FindFlag(name) : Lookup(name);
  return flag != nullptr && flag->changed();
}

}  // namespace nimbrel::cli

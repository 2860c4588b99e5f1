/*
 * Builds and queries the tree of commands: each node owns its children and its two flag sets, and
 * points back at its parent. Names, paths and flag lookups are worked out on demand by walking
 * those parent links, so they reflect the tree as it stands at the call. Output streams and user
 * data live only on the root during a run, and a node finds them by climbing there.
 */
#include "cli/command.h"

#include <algorithm>
#include <iostream>

namespace nimbrel::cli {

Command::Command(std::string use_line)
    : use(std::move(use_line)),
      flags_(std::make_unique<FlagSet>(this)),
      persistent_flags_(std::make_unique<FlagSet>(this)) {}

Command::~Command() = default;

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  // The parent link and the name width are taken before the move, because `child` is null
  // afterwards. Children are held by pointer, so the returned reference stays valid when the
  // vector grows.
  child->parent_ = this;
  max_child_name_ = std::max(max_child_name_, child->Name().size());
  children_.push_back(std::move(child));
  return *children_.back();
}

std::string Command::Name() const {
  const size_t space = use.find(' ');
  // Without a space, find gives npos and substr returns the whole string; "create [NAME]" gives
  // "create".
  return use.substr(0, space);
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

const Command& Command::Root() const {
  const Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ != nullptr ? parent_->CommandPath() + " " + use : use;
  if (disable_flags_in_use_line) return line;
  // Depends on the flags defined so far: "create [NAME]" below "nimbrel cluster" becomes "nimbrel
  // cluster create [NAME] [flags]" once a flag exists.
  if (!AllFlags().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::vector<Command*> Command::SortedCommands() const {
  std::vector<Command*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

bool Command::HasAlias(std::string_view name) const {
  return std::find(aliases.begin(), aliases.end(), name) != aliases.end();
}

bool Command::IsAvailable() const {
  if (hidden || is_help_command_) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c->IsAvailable(); });
}

size_t Command::NamePadding() const {
  constexpr size_t kMinNamePadding = 11;
  if (parent_ == nullptr) return kMinNamePadding;
  return std::max(kMinNamePadding, parent_->max_child_name_);
}

Flag* Command::FindFlag(std::string_view name) const {
  // The search order makes shadowing work: local, own persistent, then ancestors from the nearest
  // up.
  if (Flag* f = flags_->Lookup(name)) return f;
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (Flag* f = c->persistent_flags_->Lookup(name)) return f;
  }
  return nullptr;
}

std::vector<Flag*> Command::LocalFlags() const {
  std::vector<Flag*> out = flags_->All();
  for (Flag* f : persistent_flags_->All()) {
    if (flags_->Lookup(f->name()) == nullptr) out.push_back(f);
  }
  return out;
}

std::vector<Flag*> Command::InheritedFlags() const {
  std::vector<Flag*> out;
  // Also looks through `out`, so a nearer ancestor's flag hides a farther one of the same name.
  const auto seen = [&](std::string_view name) {
    return flags_->Lookup(name) != nullptr || persistent_flags_->Lookup(name) != nullptr ||
           std::any_of(out.begin(), out.end(), [&](const Flag* f) { return f->name() == name; });
  };
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (Flag* f : c->persistent_flags_->All()) {
      if (!seen(f->name())) out.push_back(f);
    }
  }
  return out;
}

std::vector<Flag*> Command::AllFlags() const {
  std::vector<Flag*> out = LocalFlags();
  for (Flag* f : InheritedFlags()) out.push_back(f);
  return out;
}

std::ostream& Command::Out() const {
  const Command& root = Root();
  return root.run_state_ != nullptr ? *root.run_state_->out : std::cout;
}

std::ostream& Command::Err() const {
  const Command& root = Root();
  return root.run_state_ != nullptr ? *root.run_state_->err : std::cerr;
}

const std::any& Command::UserData() const {
  // Static, so that the returned reference outlives the call.
  static const std::any kNone;
  const Command& root = Root();
  return root.run_state_ != nullptr ? root.run_state_->user_data : kNone;
}

void Command::AddDefaultFlags() {
  const auto shorthand_free = [&](std::string_view s) {
    const auto all = AllFlags();
    return std::none_of(all.begin(), all.end(), [&](const Flag* f) { return f->shorthand() == s; });
  };
  // The lookup makes repeated calls harmless and respects an inherited flag of that name.
  if (FindFlag("help") == nullptr) {
    flags_->Bool(nullptr, "help", shorthand_free("h") ? "h" : "", false, "help for " + Name());
  }
  if (!version.empty() && FindFlag("version") == nullptr) {
    // If a persistent --verbose already holds "v", --version is added without a shorthand.
    flags_->Bool(nullptr, "version", shorthand_free("v") ? "v" : "", false, "version for " + Name());
  }
}

}  // namespace nimbrel::cli

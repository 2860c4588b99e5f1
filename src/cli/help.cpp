/*
 * Builds the help and usage texts of a command as one string, and Command::Help() writes the
 * result to the command's output. HelpText() puts the description in front of UsageText(), which
 * adds a section only when it has something to show and gets its flag blocks from FlagUsages().
 * Sections open with a blank line and leave off their own line end, so the order of the appends
 * fixes the layout.
 */
#include "cli/help.h"

#include <algorithm>
#include <ostream>

#include "shared/text/go_format.h"

namespace nimbrel::cli {
namespace {

std::string trim_trailing_space(std::string s) {
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.pop_back();
  return s;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one for each character in
// valid text.
size_t rune_count(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Go's %-*s: pads by characters, not bytes.
std::string rpad(const std::string& s, size_t width) {
  const size_t n = rune_count(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// A back-quoted word in the usage names the value ("--file `path`");
// otherwise the type does.
std::pair<std::string, std::string> value_name_and_usage(const Flag& flag) {
  const std::string& usage = flag.usage();
  if (const size_t open = usage.find('`'); open != std::string::npos) {
    // Both quotes are needed; with a lone one the usage stays as written and the type names the
    // value. "write to `path`" gives the name "path" and the usage "write to path".
    if (const size_t close = usage.find('`', open + 1); close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  switch (flag.type()) {
    // A boolean gets no value name unless its usage back-quotes one.
    case FlagType::kBool: return {"", usage};
    case FlagType::kString: return {"string", usage};
    case FlagType::kInt: return {"int", usage};
    case FlagType::kStrings: return {"strings", usage};
    case FlagType::kDuration: return {"duration", usage};
  }
  return {"", usage};
}

// Lets the caller drop a heading whose flags are all hidden.
bool any_visible(const std::vector<Flag*>& flags) {
  return std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return !f->hidden(); });
}

// True for a command that neither runs nor is hidden and whose children, at any depth, are the
// same. A childless one qualifies, since all_of is true for an empty range.
bool is_additional_help_topic(const Command& c) {
  if (c.Runnable() || c.hidden) return false;
  return std::all_of(c.Commands().begin(), c.Commands().end(),
                     [](const auto& sub) { return is_additional_help_topic(*sub); });
}

}  // namespace

// Takes the vector by value because it sorts it. A first pass builds the left parts and finds the
// widest, as no line can be padded before that is known.
std::string FlagUsages(std::vector<Flag*> flags) {
  std::stable_sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  struct Line {
    std::string left;
    std::string usage;
  };
  std::vector<Line> lines;
  size_t widest = 0;
  for (const Flag* flag : flags) {
    if (flag->hidden()) continue;
    // Six spaces stand in for "  -x, ", so long names line up whether or not there is a shorthand.
    std::string left = flag->shorthand().empty() ? "      --" + flag->name()
                                                 : "  -" + flag->shorthand() + ", --" + flag->name();
    auto [value_name, usage] = value_name_and_usage(*flag);
    if (!value_name.empty()) left += " " + value_name;
    if (!flag->default_is_zero()) {
      // Only text defaults are quoted.
      usage += flag->type() == FlagType::kString ? " (default " + shared::text::go_quote(flag->default_text()) + ")"
                                                 : " (default " + flag->default_text() + ")";
    }
    widest = std::max(widest, left.size());
    lines.push_back({std::move(left), std::move(usage)});
  }
  std::string out;
  // Later lines of a usage start in the same column as its first.
  const std::string continuation = "\n" + std::string(widest + 3, ' ');
  for (const Line& line : lines) {
    std::string usage;
    for (const char c : line.usage) {
      if (c == '\n') {
        usage += continuation;
      } else {
        usage += c;
      }
    }
    // `widest` is at least as large as each left part, so the subtraction cannot wrap. With "  -n,
    // --nodes int" (17) as the widest, "      --all" (11) gets 9 spaces and both usages start
    // after 20 columns.
    out += line.left + std::string(widest + 3 - line.left.size(), ' ') + usage + "\n";
  }
  return out;
}

std::string UsageText(Command& cmd) {
  // Has to come first, so that flags it adds can appear in the use line and the flag sections
  // below.
  cmd.AddDefaultFlags();
  const bool has_subcommands = cmd.HasAvailableSubCommands();
  std::string out = "Usage:";
  if (cmd.Runnable()) out += "\n  " + cmd.UseLine();
  if (has_subcommands) out += "\n  " + cmd.CommandPath() + " [command]";
  if (!cmd.aliases.empty()) {
    out += "\n\nAliases:\n  " + cmd.Name();
    for (const auto& alias : cmd.aliases) out += ", " + alias;
  }
  if (!cmd.example.empty()) out += "\n\nExamples:\n" + cmd.example;
  const std::vector<Command*> children = cmd.SortedCommands();
  if (has_subcommands) {
    out += "\n\nAvailable Commands:";
    for (const Command* child : children) {
      // The help command is listed even when it does not count as available.
      if (child->IsAvailable() || child->IsHelpCommand()) {
        out += "\n  " + rpad(child->Name(), child->NamePadding()) + " " + child->short_help;
      }
    }
  }
  if (const auto local = cmd.LocalFlags(); any_visible(local)) {
    // The block's final line end is trimmed, or the next section would follow two blank lines.
    out += "\n\nFlags:\n" + trim_trailing_space(FlagUsages(local));
  }
  if (const auto inherited = cmd.InheritedFlags(); any_visible(inherited)) {
    out += "\n\nGlobal Flags:\n" + trim_trailing_space(FlagUsages(inherited));
  }
  std::vector<const Command*> topics;
  size_t path_padding = 11;
  for (const Command* child : children) {
    // The width grows with the path of each child, topic or not, so the column may be wider than
    // the topics alone need.
    path_padding = std::max(path_padding, child->CommandPath().size());
    if (is_additional_help_topic(*child)) topics.push_back(child);
  }
  if (!topics.empty()) {
    out += "\n\nAdditional help topics:";
    for (const Command* topic : topics) {
      out += "\n  " + rpad(topic->CommandPath(), path_padding) + " " + topic->short_help;
    }
  }
  if (has_subcommands) {
    out += "\n\nUse \"" + cmd.CommandPath() + " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

std::string HelpText(Command& cmd) {
  std::string out;
  const std::string& text = cmd.long_help.empty() ? cmd.short_help : cmd.long_help;
  if (!text.empty()) out = trim_trailing_space(text) + "\n\n";
  // Any child is enough here, even a hidden one. A command with no description, no action and no
  // children yields an empty string.
  if (cmd.Runnable() || !cmd.Commands().empty()) out += UsageText(cmd);
  return out;
}

void Command::Help() { Out() << HelpText(*this); }

}  // namespace nimbrel::cli

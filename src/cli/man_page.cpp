#include "cli/man_page.h"

#include <algorithm>
#include <cctype>

#include "cli/execute.h"
#include "cli/help.h"

namespace nimbrel::cli {
namespace {

// Text made safe for roff: backslashes escaped, a control character (. or ')
// at a line's start neutralised, hyphens kept literal.
std::string Escape(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string TrimTrailing(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Help texts are laid out by hand (lists, indented examples): kept as they
// are, without filling or adjusting; an empty line is a paragraph break.
std::string Preformatted(const std::string& text) {
  std::string trimmed = TrimTrailing(text);
  if (trimmed.empty()) return {};
  return ".nf\n" + Escape(trimmed) + "\n.fi\n";
}

std::string FlagList(std::vector<Flag*> flags) {
  std::stable_sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  std::string out;
  for (Flag* flag : flags) {
    if (flag->hidden()) continue;
    // Help's own line for the flag: "  -x, --name type   usage (default ...)",
    // later usage lines indented to the usage column.
    const std::string line = TrimTrailing(FlagUsages({flag}));
    const size_t left_at = line.find_first_not_of(' ');
    const size_t gap = line.find("   ", line.find("--"));
    std::string usage = line.substr(gap + 3);
    const std::string indent = "\n" + std::string(gap + 3, ' ');
    for (size_t at = usage.find(indent); at != std::string::npos; at = usage.find(indent, at + 1)) {
      usage.replace(at, indent.size(), "\n");
    }
    out += ".TP\n\\fB" + Escape(line.substr(left_at, gap - left_at)) + "\\fR\n" + Preformatted(usage);
  }
  return out;
}

bool Listed(const Command& cmd) { return cmd.IsAvailable() || cmd.IsHelpCommand(); }

void DescribeCommand(Command& cmd, std::string& out) {
  cmd.AddDefaultFlags();
  out += ".SS \"" + Escape(cmd.CommandPath()) + "\"\n";
  out += Preformatted(cmd.long_help.empty() ? cmd.short_help : cmd.long_help);
  if (cmd.Runnable()) out += ".PP\nUsage:\n.RS\n" + Preformatted(cmd.UseLine()) + ".RE\n";
  if (!cmd.aliases.empty()) {
    std::string aliases = cmd.Name();
    for (const auto& alias : cmd.aliases) aliases += ", " + alias;
    out += ".PP\nAliases: " + Escape(aliases) + "\n";
  }
  if (!cmd.example.empty()) out += ".PP\nExamples:\n" + Preformatted(cmd.example);
  if (const std::string flags = FlagList(cmd.LocalFlags()); !flags.empty()) out += ".PP\nFlags:\n.RS\n" + flags + ".RE\n";
  for (Command* child : cmd.SortedCommands()) {
    if (Listed(*child)) DescribeCommand(*child, out);
  }
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

std::string ManPage(Command& root, const ManPageInfo& info) {
  // The tree as a run sees it: with the help and completion commands.
  AddDefaultCommands(root);
  root.AddDefaultFlags();
  const std::string name = root.Name();
  std::string out = ".TH \"" + Escape(Upper(name)) + "\" \"" + info.Section + "\" \"" + Escape(info.Date) + "\" \"" +
                    Escape(info.Source) + "\" \"" + Escape(info.Manual) + "\"\n";
  out += ".SH NAME\n" + Escape(name) + " \\- " + Escape(root.short_help) + "\n";
  out += ".SH SYNOPSIS\n.B " + Escape(name) + "\n[\\fIcommand\\fR] [\\fIflags\\fR]\n";
  out += ".SH DESCRIPTION\n" + Preformatted(root.long_help.empty() ? root.short_help : root.long_help);
  if (const std::string flags = FlagList(root.LocalFlags()); !flags.empty()) out += ".SH OPTIONS\n" + flags;
  out += ".SH COMMANDS\n";
  for (Command* child : root.SortedCommands()) {
    if (Listed(*child)) DescribeCommand(*child, out);
  }
  return out;
}

}  // namespace nimbrel::cli

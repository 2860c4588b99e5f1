#include "config/yaml_writer.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

#include "shared/text/utf8.h"
#include "shared/text/strings.h"

namespace nimbrel::config {

namespace {

constexpr size_t kIndent = 4;
// Implicit keys are limited to 1024 characters; longer ones use "? key".
constexpr size_t kMaxImplicitKey = 1000;
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// Code points a YAML reader accepts as they are inside a text and that
// break no line: printable, and none of the YAML 1.1 line separators.
bool IsPlainPrintable(char32_t cp) {
  if (cp < 0x20) return false;
  if (cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return false;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

// Every character of `s` printable (optionally allowing tabs and line feeds).
bool AllPrintable(std::string_view s, bool allow_tab_and_newline) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t len = shared::text::DecodeUtf8(s, i, cp);
    if (len == 0) return false;
    bool ok = IsPlainPrintable(cp) || (allow_tab_and_newline && (cp == '\t' || cp == '\n'));
    if (!ok) return false;
    i += len;
  }
  return true;
}

// Plain texts that some YAML reader takes for something else: booleans of
// YAML 1.1 in any case form, nulls, numbers in any notation, dates, times,
// sexagesimal numbers, the merge and value keys. Anything starting like a
// number is treated as one; quoting a harmless "3rd" costs nothing.
bool ResolvesAsNonText(std::string_view s) {
  static constexpr std::array<std::string_view, 12> kWords = {"y",  "n",     "yes",   "no",  "true", "false",
                                                              "on", "off",   "null",  "~",   "<<",   "="};
  std::string lower = shared::text::ToLower(s);
  for (std::string_view w : kWords) {
    if (lower == w) return true;
  }
  std::string_view rest = s;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  return !rest.empty() && (std::isdigit(static_cast<unsigned char>(rest.front())) != 0 || rest.front() == '.');
}

// The syntax of a plain scalar in block context, conservatively.
// `trusted_first_char`: the scalar was read plain, so its start was valid.
bool PlainSyntaxOk(std::string_view s, bool trusted_first_char) {
  if (s.empty()) return false;
  if (s.front() == ' ' || s.back() == ' ') return false;
  if (!AllPrintable(s, false)) return false;
  // At the start of a line these end or start a document.
  if (s.starts_with("---") || s.starts_with("...")) return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos || s.back() == ':') {
    return false;
  }
  constexpr std::string_view kAlwaysBad = ",[]{}#&*!|>'\"%@`";
  constexpr std::string_view kBadUnlessTrusted = "-?:";
  if (kAlwaysBad.find(s.front()) != std::string_view::npos) return false;
  if (kBadUnlessTrusted.find(s.front()) != std::string_view::npos) {
    if (!trusted_first_char || s.size() == 1 || s[1] == ' ') return false;
  }
  if (!trusted_first_char) {
    // Flow indicators anywhere would end the scalar inside a flow collection
    // and "#" starts a comment after white space: keep texts simple.
    if (s.find_first_of(",[]{}#") != std::string_view::npos) return false;
  }
  return true;
}

void AppendEscaped(std::string& out, std::string_view s) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t len = shared::text::DecodeUtf8(s, i, cp);
    if (len == 0) {
      // Not UTF-8 (a tree built in code, never one that was read): no YAML
      // text can hold the byte, so write the replacement character and keep
      // the file readable.
      out += "\\uFFFD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      default:
        if (IsPlainPrintable(cp)) {
          out.append(s.substr(i, len));
        } else if (cp <= 0xFF) {
          out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        }
    }
    i += len;
  }
  out.push_back('"');
}

// Multi-line texts that a literal block reproduces exactly.
bool SuitsLiteralBlock(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return false;
  size_t body_end = s.find_last_not_of('\n');
  if (body_end == std::string_view::npos) return false;  // only line feeds
  char first = s.front();
  if (first == ' ' || first == '\t' || first == '\n') return false;
  return AllPrintable(s, true);
}

// A text that may go without quotes and still reads back as that same text
// under YAML 1.1 and 1.2.
bool CanWritePlain(std::string_view text) { return PlainSyntaxOk(text, false) && !ResolvesAsNonText(text); }

class Writer {
 public:
  std::string out;

  void Document(const Value& root) {
    if (root.IsMapping() && !root.entries().empty() && root.tag().empty()) {
      mapping(root, 0, false);
    } else if (root.IsSequence() && !root.items().empty() && root.tag().empty()) {
      sequence(root, 0, false);
    } else {
      // A literal block at the top still needs its lines indented.
      writeInline(root, root.IsScalar() ? kIndent : 0);
    }
  }

 private:
  void spaces(size_t n) { out.append(n, ' '); }

  static bool isBlockCollection(const Value& v) {
    return (v.IsMapping() && !v.entries().empty()) || (v.IsSequence() && !v.items().empty());
  }

  void tag(const std::string& tag) {
    if (tag.rfind(kCoreTagPrefix, 0) == 0 && tag.size() > kCoreTagPrefix.size()) {
      out += "!!";
      out.append(tag, kCoreTagPrefix.size());
    } else if (!tag.empty() && tag.front() == '!' && tag.find_first_of(" \t\n,[]{}") == std::string::npos) {
      out += tag;
    } else {
      out += "!<";
      out += tag;
      out += ">";
    }
  }

  // A plain scalar goes back as it was read, so 0x1F stays a number and yes
  // stays whatever the reader makes of it; a text is quoted when needed.
  void scalar(const Value& v) {
    const std::string& s = v.scalar();
    bool keep_plain = v.plain() && s.find('\n') == std::string::npos && PlainSyntaxOk(s, true);
    if (keep_plain || CanWritePlain(s)) {
      out += s;
      return;
    }
    AppendEscaped(out, s);
  }

  // A value on the current line (after "key: " or "- "), then, for block
  // collections and literal texts, the following lines at `indent`. Ends
  // the line(s) it writes.
  void writeInline(const Value& v, size_t indent) {
    if (!v.tag().empty()) {
      tag(v.tag());
      if (isBlockCollection(v)) {
        out.push_back('\n');
        if (v.IsMapping()) {
          mapping(v, indent, false);
        } else {
          sequence(v, indent, false);
        }
        return;
      }
      out.push_back(' ');
    }
    inlineUntagged(v, indent);
    out.push_back('\n');
  }

  void inlineUntagged(const Value& v, size_t indent) {
    switch (v.kind()) {
      case Value::Kind::kNull:
        out += "null";
        break;
      case Value::Kind::kMapping:
        out += "{}";
        break;
      case Value::Kind::kSequence:
        out += "[]";
        break;
      case Value::Kind::kScalar:
        // yaml-cpp misreads some tagged literal blocks; tagged texts are rare
        // enough to always go in double quotes.
        if (v.tag().empty() && SuitsLiteralBlock(v.scalar())) {
          literal(v.scalar(), indent);
        } else {
          scalar(v);
        }
        break;
    }
  }

  void literal(std::string_view s, size_t indent) {
    size_t body_len = s.find_last_not_of('\n') + 1;
    size_t trailing = s.size() - body_len;
    out += trailing == 0 ? "|-" : (trailing == 1 ? "|" : "|+");
    std::string_view body = s.substr(0, body_len);
    size_t start = 0;
    while (start <= body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string_view::npos) end = body.size();
      out.push_back('\n');
      if (end > start) {
        spaces(indent);
        out.append(body.substr(start, end - start));
      }
      start = end + 1;
    }
    for (size_t i = 1; i < trailing; ++i) out.push_back('\n');
  }

  void key(const Value& key) {
    if (!key.tag().empty()) {
      tag(key.tag());
      out.push_back(' ');
    }
    if (key.IsNull()) {
      out += "null";
    } else {
      scalar(key);
    }
  }

  // The value part after a key, including the line break(s).
  void afterKey(const Value& value, size_t indent) {
    if (isBlockCollection(value) && value.tag().empty()) {
      out.push_back('\n');
      if (value.IsMapping()) {
        mapping(value, indent + kIndent, false);
      } else {
        sequence(value, indent + kIndent, false);
      }
      return;
    }
    out.push_back(' ');
    writeInline(value, indent + kIndent);
  }

  // `first_inline`: the indentation of the first line is already written
  // (an item of a sequence: "- key: value").
  void mapping(const Value& map, size_t indent, bool first_inline) {
    bool first = true;
    for (const ValueEntry& e : map.entries()) {
      if (!(first && first_inline)) spaces(indent);
      first = false;
      size_t mark = out.size();
      key(e.key);
      bool explicit_key = out.size() - mark > kMaxImplicitKey;
      if (explicit_key) {
        out.insert(mark, "? ");
        out.push_back('\n');
        spaces(indent);
      }
      out.push_back(':');
      afterKey(e.value, indent);
    }
  }

  void sequence(const Value& seq, size_t indent, bool first_inline) {
    bool first = true;
    for (const Value& item : seq.items()) {
      if (!(first && first_inline)) spaces(indent);
      first = false;
      out.push_back('-');
      if (isBlockCollection(item) && item.tag().empty()) {
        out.push_back(' ');
        // Nested content sits two columns right of the dash.
        if (item.IsMapping()) {
          mapping(item, indent + 2, true);
        } else {
          sequence(item, indent + 2, true);
        }
        continue;
      }
      out.push_back(' ');
      writeInline(item, indent + 2);
    }
  }
};

}  // namespace

std::string EmitYaml(const Value& root) {
  Writer w;
  w.Document(root);
  return std::move(w.out);
}

}  // namespace nimbrel::config

#include "config/yaml_read_ahead.h"

#include <fmt/format.h>

#include <algorithm>

namespace nimbrel::config {

namespace {

bool IsYamlBlank(char c) { return c == ' ' || c == '\t'; }
bool IsYamlBreak(char c) { return c == '\n' || c == '\r'; }
bool IsFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// One pass over the text, line by line in block context; a flow collection
// is followed to its end wherever it goes. Columns are bytes, as yaml-cpp
// counts them.
class ReadAheadScan {
 public:
  ReadAheadScan(std::string_view text, size_t max_flow_nesting) : text_(text), max_flow_nesting_(max_flow_nesting) {}

  std::optional<std::string> Run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = line_start_ = 3;
    while (!fault_ && !atEnd()) scanBlockLine();
    return fault_;
  }

 private:
  // No column: no block scalar or plain scalar is open.
  static constexpr long kNoColumn = -1;

  char at(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  char peek() const { return at(0); }
  bool atEnd() const { return pos_ >= text_.size(); }
  bool atLineEnd() const { return atEnd() || IsYamlBreak(peek()); }
  // A blank, a line break or the end `ahead` bytes on: what must follow an
  // indicator such as "- " or ": ".
  bool blankAt(size_t ahead) const {
    const char c = at(ahead);
    return c == '\0' || IsYamlBlank(c) || IsYamlBreak(c);
  }
  long column() const { return static_cast<long>(pos_ - line_start_); }

  void advance() {
    const char c = text_[pos_++];
    if (c == '\n' || (c == '\r' && peek() != '\n')) {
      ++line_;
      line_start_ = pos_;
    }
  }
  void skipBlanks() {
    while (!atEnd() && IsYamlBlank(peek())) ++pos_;
  }
  void skipToLineEnd() {
    while (!atLineEnd()) ++pos_;
  }
  void skipLineBreak() {
    if (peek() == '\r' && at(1) == '\n') ++pos_;
    if (!atEnd()) advance();
  }

  void failAt(size_t line, long column, const std::string& what) {
    if (!fault_) fault_ = fmt::format("line {}, column {}: {}", line + 1, column + 1, what);
  }

  // One token more for the block line now read; false once there are too many.
  bool countToken() {
    if (line_tokens_ == 0) {
      tokens_line_ = line_;
      tokens_column_ = column();
    }
    if (++line_tokens_ <= kMaxReadAheadTokens) return true;
    failAt(tokens_line_, tokens_column_,
           fmt::format("more than {} tokens on one line or in one flow collection", kMaxReadAheadTokens));
    return false;
  }

  void scanBlockLine() {
    line_tokens_ = 0;
    size_t spaces = 0;
    while (at(spaces) == ' ') ++spaces;
    size_t content = spaces;
    while (IsYamlBlank(at(content))) ++content;
    // Blank lines change nothing, inside a block scalar or out.
    if (pos_ + content >= text_.size() || IsYamlBreak(at(content))) {
      pos_ += content;
      skipLineBreak();
      return;
    }
    const auto indent = static_cast<long>(spaces);
    if (block_scalar_parent_ != kNoColumn) {
      if (block_scalar_indent_ == kNoColumn && indent > block_scalar_parent_) block_scalar_indent_ = indent;
      if (block_scalar_indent_ != kNoColumn && indent >= block_scalar_indent_) {
        skipToLineEnd();
        skipLineBreak();
        return;
      }
      block_scalar_parent_ = block_scalar_indent_ = kNoColumn;
    }
    pos_ += content;
    if (peek() == '#') {
      plain_parent_ = kNoColumn;
      skipToLineEnd();
      skipLineBreak();
      return;
    }
    // A plain scalar goes on over lines indented deeper than its parent.
    if (plain_parent_ != kNoColumn && indent > plain_parent_) {
      scanBlockPlain();
      if (atLineEnd()) {
        skipLineBreak();
        return;
      }
    }
    plain_parent_ = kNoColumn;
    scanBlockTokens(indent);
  }

  // `innermost` is the column of the innermost block collection the line may
  // have opened so far; a block scalar's text is indented deeper than it.
  // Taking the largest candidate errs towards reading text as structure.
  void scanBlockTokens(long innermost) {
    long node_column = kNoColumn;  // where the node now written began (its properties first)
    while (!fault_) {
      skipBlanks();
      if (atLineEnd()) {
        skipLineBreak();
        return;
      }
      const char c = peek();
      const long col = column();
      if (c == '#') {
        skipToLineEnd();
        continue;
      }
      if ((c == '-' || c == '?' || c == ':') && blankAt(1)) {
        // Not counted: yaml-cpp never reads ahead for "- " or "? ".
        innermost = std::max(innermost, c == ':' && node_column != kNoColumn ? node_column : col);
        if (c == ':' && !countToken()) return;
        node_column = kNoColumn;
        ++pos_;
        continue;
      }
      if (col == 0 && (text_.substr(pos_, 3) == "---" || text_.substr(pos_, 3) == "...") && blankAt(3)) {
        pos_ += 3;
        continue;
      }
      if (col == 0 && c == '%') {
        skipToLineEnd();
        continue;
      }
      if (node_column == kNoColumn) node_column = col;
      if (!countToken()) return;
      switch (c) {
        case '[':
        case '{':
          scanFlow();
          break;
        case '"':
        case '\'':
          scanQuoted();
          break;
        case '|':
        case '>':
          startBlockScalar(innermost);
          break;
        case '&':
        case '!':
        case '*':
          skipProperty();
          break;
        default:
          scanBlockPlain();
          if (atLineEnd()) {
            plain_parent_ = innermost;
            skipLineBreak();
            return;
          }
      }
    }
  }

  // Text up to ": ", " #" or the line's end: brackets in it are text.
  void scanBlockPlain() {
    while (!atLineEnd()) {
      const char c = peek();
      if (c == ':' && blankAt(1)) return;
      if (IsYamlBlank(c) && at(1) == '#') return;
      ++pos_;
    }
  }

  // "|" or ">", its indicators and perhaps a comment; the text follows on
  // the lines indented deeper than `parent` (or as deep as an explicit
  // indentation indicator says).
  void startBlockScalar(long parent) {
    ++pos_;
    long explicit_indent = 0;
    while (!atLineEnd() && !IsYamlBlank(peek())) {
      if (peek() >= '1' && peek() <= '9') explicit_indent = peek() - '0';
      ++pos_;
    }
    skipToLineEnd();
    block_scalar_parent_ = parent;
    block_scalar_indent_ = explicit_indent > 0 ? parent + explicit_indent : kNoColumn;
  }

  // An anchor, alias or tag: up to a blank or a flow indicator.
  void skipProperty() {
    ++pos_;
    while (!atLineEnd() && !IsYamlBlank(peek()) && !IsFlowIndicator(peek())) ++pos_;
  }

  // Over as many lines as it takes.
  void scanQuoted() {
    const char quote = peek();
    ++pos_;
    while (!atEnd()) {
      const char c = peek();
      if (IsYamlBreak(c)) {
        advance();
      } else if (quote == '"' && c == '\\') {
        ++pos_;
        if (!atLineEnd()) ++pos_;
      } else {
        ++pos_;
        if (c != quote) continue;
        if (quote == '\'' && peek() == '\'') {
          ++pos_;  // '' stands for one quote
          continue;
        }
        return;
      }
    }
  }

  // From an opening bracket to its match, over as many lines as it takes.
  void scanFlow() {
    size_t depth = 0;
    bool after_json_node = false;  // a quoted scalar or a collection: ":" may follow at once
    while (!fault_ && !atEnd()) {
      const char c = peek();
      if (IsYamlBlank(c) || IsYamlBreak(c)) {
        advance();
        continue;
      }
      if (c == '#') {
        skipToLineEnd();
        continue;
      }
      const bool json_node_before = after_json_node;
      after_json_node = false;
      if (c == '[' || c == '{') {
        if (++depth > max_flow_nesting_) {
          failAt(line_, column(), fmt::format("nesting deeper than {} levels", max_flow_nesting_));
          return;
        }
        if (depth > 1 && !countToken()) return;  // the outermost was counted where it began
        ++pos_;
        continue;
      }
      if (!countToken()) return;
      if (c == ']' || c == '}') {
        ++pos_;
        after_json_node = true;
        if (--depth == 0) return;
      } else if (c == ',' || (c == '?' && blankAt(1)) ||
                 (c == ':' && (json_node_before || blankAt(1) || IsFlowIndicator(at(1))))) {
        ++pos_;
      } else if (c == '"' || c == '\'') {
        scanQuoted();
        after_json_node = true;
      } else if (c == '&' || c == '!' || c == '*') {
        skipProperty();
      } else {
        scanFlowPlain();
      }
    }
  }

  // A plain scalar inside a flow collection goes on over lines, up to a flow
  // indicator, "?", ": " or a comment.
  void scanFlowPlain() {
    ++pos_;
    while (!atEnd()) {
      const char c = peek();
      if (IsFlowIndicator(c) || c == '?') return;
      if (c == ':' && (blankAt(1) || IsFlowIndicator(at(1)))) return;
      if ((IsYamlBlank(c) || IsYamlBreak(c)) && at(1) == '#') return;
      advance();
    }
  }

  std::string_view text_;
  size_t max_flow_nesting_;
  size_t pos_ = 0;
  size_t line_ = 0;
  size_t line_start_ = 0;
  long block_scalar_parent_ = kNoColumn;
  long block_scalar_indent_ = kNoColumn;
  long plain_parent_ = kNoColumn;
  size_t line_tokens_ = 0;
  size_t tokens_line_ = 0;
  long tokens_column_ = 0;
  std::optional<std::string> fault_;
};

}  // namespace

std::optional<std::string> FindUnboundedReadAhead(std::string_view text, size_t max_flow_nesting) {
  return ReadAheadScan(text, max_flow_nesting).Run();
}

}  // namespace nimbrel::config

#include "config/yaml_reader.h"

#include "config/yaml_read_ahead.h"
#include "shared/text/utf8.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <vector>

namespace nimbrel::config {

namespace {

constexpr std::string_view kCoreStringTag = "tag:yaml.org,2002:str";

// Thrown inside the event handler only; caught in ParseYaml.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// yaml-cpp turns the escapes \N and \_ into the single bytes 0x85 and 0xA0
// instead of the UTF-8 form of U+0085 and U+00A0. The input was checked to
// be UTF-8, so such a byte standing alone came from an escape: put the
// character back.
std::string RepairEscapes(const std::string& value) {
  bool ascii = true;
  for (char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return value;
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    char32_t cp = 0;
    if (size_t len = shared::text::DecodeUtf8(value, i, cp); len > 0) {
      out.append(value, i, len);
      i += len;
      continue;
    }
    auto byte = static_cast<unsigned char>(value[i]);
    if (byte == 0x85 || byte == 0xA0) out.push_back('\xC2');
    out.push_back(value[i]);
    ++i;
  }
  return out;
}

// YAML streams are printable Unicode: UTF-8 here, and none of the control
// characters every YAML reader refuses (which also keeps yaml-cpp from
// guessing UTF-16 or UTF-32 from leading NUL bytes).
std::optional<std::string> CheckUnicodeText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = shared::text::DecodeUtf8(text, i, cp);
    if (len == 0) return fmt::format("invalid UTF-8 at byte offset {}", i);
    bool printable = cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E) || cp == 0x85 ||
                     (cp >= 0xA0 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!printable) {
      return fmt::format("special character U+{:04X} is not allowed at byte offset {}", static_cast<uint32_t>(cp), i);
    }
    i += len;
  }
  return std::nullopt;
}

std::string Where(const YAML::Mark& mark) {
  return fmt::format("line {}, column {}", mark.line + 1, mark.column + 1);
}

// What a value adds to the document wherever it is put: its values, its
// collection levels, and its written bytes with indentation counted from
// its own level.
struct Shape {
  size_t values = 0;
  size_t height = 0;  // 0 for a scalar, 1 for a collection of scalars
  size_t written = 0;
};

// Collects parser events into a tree, or, with `build` off, only checks the
// document's shape: the whole text is checked before any of it is built, so
// a refused file never costs more than its text. Aliases are expanded into
// copies, the way every reader of the written file will see them; each is
// charged its anchor's whole shape. Nothing here recurses over the input.
class TreeBuilder : public YAML::EventHandler {
 public:
  explicit TreeBuilder(bool build) : build_(build) {}

  std::optional<Value> TakeRoot() { return std::move(root_); }

  // The bound proportional to the text, known only at its end.
  void CheckGrowth() const {
    const size_t allowed = std::max(kMinExpandedValues, kMaxAliasGrowth * source_values_);
    if (expanded_values_ > allowed) {
      throw BuildError(fmt::format("aliases expand the document to {} values, more than {} times the {} in the text",
                                   expanded_values_, kMaxAliasGrowth, source_values_));
    }
  }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    chargeText(mark, Shape{1, 0, 0});
    deliver(mark, Value::Null(), Shape{1, 0, 0}, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || !anchors_[anchor]) {
      throw BuildError(fmt::format("{}: alias refers to a node that is not complete yet", Where(mark)));
    }
    const Anchor& target = *anchors_[anchor];
    charge(mark, target.shape);
    deliver(mark, target.value, target.shape, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    const Shape shape{1, 0, value.size() + tag.size()};
    chargeText(mark, shape);
    Value v;
    if (tag == "?") {
      v = Value::Plain(value);
    } else {
      v = Value::Text(RepairEscapes(value));
      if (tag != "!" && tag != kCoreStringTag) v.set_tag(tag);
    }
    deliver(mark, std::move(v), shape, anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    openCollection(mark, Value::Sequence(), tag, anchor);
  }
  void OnSequenceEnd() override { closeCollection(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    openCollection(mark, Value::Mapping(), tag, anchor);
  }
  void OnMapEnd() override { closeCollection(); }

 private:
  struct Frame {
    Value node;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    Shape shape;
    std::vector<ValueEntry> entries;
    std::optional<Value> pending_key;
    // While checking: one hash per key of a mapping, so that a duplicate
    // key is refused before anything is built.
    std::vector<size_t> key_hashes;
  };

  struct Anchor {
    Value value;  // while only checking: scalars only
    Shape shape;
  };

  // Keys are equal as AdoptEntries compares them: same text, and both texts,
  // both other scalars or both null.
  static size_t keyHash(const Value& key) {
    std::string identity(1, key.IsNull() ? 'n' : (key.IsText() ? 't' : 's'));
    identity += key.scalar();
    return std::hash<std::string>{}(identity);
  }

  void openCollection(const YAML::Mark& mark, Value node, const std::string& tag, YAML::anchor_t anchor) {
    const Shape shape{1, 1, tag.size()};
    chargeText(mark, shape);
    if (tag != "?" && tag != "!" && !tag.empty()) node.set_tag(tag);
    stack_.push_back(Frame{std::move(node), anchor, mark, shape, {}, std::nullopt, {}});
  }

  void closeCollection() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (!build_) {
      std::sort(frame.key_hashes.begin(), frame.key_hashes.end());
      if (std::adjacent_find(frame.key_hashes.begin(), frame.key_hashes.end()) != frame.key_hashes.end()) {
        throw BuildError(fmt::format("{}: mapping has a duplicate key", Where(frame.mark)));
      }
    } else if (frame.node.IsMapping()) {
      std::string tag = frame.node.tag();
      if (!frame.node.AdoptEntries(std::move(frame.entries))) {
        throw BuildError(fmt::format("{}: mapping has a duplicate key", Where(frame.mark)));
      }
      frame.node.set_tag(std::move(tag));
    }
    deliver(frame.mark, std::move(frame.node), frame.shape, frame.anchor);
  }

  // Places a value that was charged when it began.
  void deliver(const YAML::Mark& mark, Value value, const Shape& shape, YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) {
      if (anchor >= anchors_.size()) anchors_.resize(anchor + 1);
      anchors_[anchor] = Anchor{build_ || shape.height == 0 ? value : Value(), shape};
    }
    if (stack_.empty()) {
      if (!root_) root_ = std::move(value);
      return;
    }
    Frame& top = stack_.back();
    top.shape.values += shape.values;
    top.shape.height = std::max(top.shape.height, shape.height + 1);
    top.shape.written += shape.written + kIndentBytes * shape.values;
    if (top.node.IsSequence()) {
      if (build_) top.node.items().push_back(std::move(value));
      return;
    }
    if (!top.pending_key) {
      if (shape.height > 0) throw BuildError(fmt::format("{}: mapping keys must be scalars", Where(mark)));
      if (!build_) top.key_hashes.push_back(keyHash(value));
      top.pending_key = std::move(value);
      return;
    }
    if (build_) top.entries.push_back(ValueEntry{std::move(*top.pending_key), std::move(value)});
    top.pending_key.reset();
  }

  // A value written out in the text (a collection only as it opens).
  void chargeText(const YAML::Mark& mark, const Shape& shape) {
    ++source_values_;
    charge(mark, shape);
  }

  // What `shape` adds to the document at the current depth.
  void charge(const YAML::Mark& mark, const Shape& shape) {
    const size_t depth = stack_.size();
    if (depth + shape.height > kMaxNesting) {
      throw BuildError(fmt::format("{}: nesting deeper than {} levels", Where(mark), kMaxNesting));
    }
    expanded_values_ += shape.values;
    written_bytes_ += shape.written + kIndentBytes * depth * shape.values;
    if (expanded_values_ > kMaxExpandedValues) {
      throw BuildError(fmt::format("{}: the document holds more than {} values once aliases are expanded", Where(mark),
                                   kMaxExpandedValues));
    }
    if (written_bytes_ > kMaxWrittenBytes) {
      throw BuildError(fmt::format("{}: the document would be written as more than {} MiB (nesting or aliases)",
                                   Where(mark), kMaxWrittenBytes >> 20));
    }
  }

  // The writer's indentation per level.
  static constexpr size_t kIndentBytes = 4;

  bool build_;
  std::vector<Frame> stack_;
  std::vector<std::optional<Anchor>> anchors_;
  std::optional<Value> root_;
  size_t source_values_ = 0;
  size_t expanded_values_ = 0;
  size_t written_bytes_ = 0;
};

// The text as a stream without a copy of it.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

void ReadDocument(std::string_view text, TreeBuilder& builder) {
  TextBuffer buffer(text);
  std::istream in(&buffer);
  YAML::Parser parser(in);
  parser.HandleNextDocument(builder);
}

}  // namespace

shared::Result<Value> ParseYaml(std::string_view text, std::string_view source) {
  const auto fail = [source](std::string message) {
    return shared::Fail(source.empty() ? std::move(message) : fmt::format("{}: {}", source, message));
  };
  // Helm's reader and every other one refuse anything but Unicode; so do we,
  // rather than pass bytes through that no YAML text can represent.
  if (auto fault = CheckUnicodeText(text)) return fail(*fault);
  // Before yaml-cpp reads it: its scanner would hold what it reads ahead.
  if (auto fault = FindUnboundedReadAhead(text, kMaxNesting)) return fail(*fault);
  try {
    TreeBuilder checker(/*build=*/false);
    ReadDocument(text, checker);
    checker.CheckGrowth();
    TreeBuilder builder(/*build=*/true);
    ReadDocument(text, builder);
    std::optional<Value> root = builder.TakeRoot();
    return root ? std::move(*root) : Value::Null();
  } catch (const std::exception& e) {
    // yaml-cpp's own faults and ours alike.
    return fail(e.what());
  }
}

}  // namespace nimbrel::config

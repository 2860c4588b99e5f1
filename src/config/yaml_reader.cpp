#include "config/yaml_reader.h"

#include "shared/text/utf8.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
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

// Collects parser events into a tree. Aliases are expanded into copies, the
// way every reader of the written file will see them.
class TreeBuilder : public YAML::EventHandler {
 public:
  std::optional<Value> TakeRoot() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { deliver(mark, Value::Null(), anchor); }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || !anchors_[anchor]) {
      throw BuildError(fmt::format("{}: alias refers to a node that is not complete yet", Where(mark)));
    }
    charge(*anchors_[anchor], mark);
    deliver(mark, *anchors_[anchor], YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Value v;
    if (tag == "?") {
      v = Value::Plain(value);
    } else {
      v = Value::Text(RepairEscapes(value));
      if (tag != "!" && tag != kCoreStringTag) v.set_tag(tag);
    }
    deliver(mark, std::move(v), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Value::Sequence(), tag, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Value::Mapping(), tag, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    Value node;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    std::vector<ValueEntry> entries;
    std::optional<Value> pending_key;
  };

  void open(const YAML::Mark& mark, Value node, const std::string& tag, YAML::anchor_t anchor) {
    if (tag != "?" && tag != "!" && !tag.empty()) node.set_tag(tag);
    stack_.push_back(Frame{std::move(node), anchor, mark, {}, std::nullopt});
  }

  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.node.IsMapping()) {
      std::string tag = frame.node.tag();
      if (!frame.node.AdoptEntries(std::move(frame.entries))) {
        throw BuildError(fmt::format("{}: mapping has a duplicate key", Where(frame.mark)));
      }
      frame.node.set_tag(std::move(tag));
    }
    deliver(frame.mark, std::move(frame.node), frame.anchor);
  }

  void deliver(const YAML::Mark& mark, Value value, YAML::anchor_t anchor) {
    charge(value, mark, /*shallow=*/true);
    if (anchor != YAML::NullAnchor) {
      if (anchor >= anchors_.size()) anchors_.resize(anchor + 1);
      anchors_[anchor] = value;
    }
    if (stack_.empty()) {
      if (!root_) root_ = std::move(value);
      return;
    }
    Frame& top = stack_.back();
    if (top.node.IsSequence()) {
      top.node.items().push_back(std::move(value));
      return;
    }
    if (!top.pending_key) {
      if (!value.IsScalar() && !value.IsNull()) {
        throw BuildError(fmt::format("{}: mapping keys must be scalars", Where(mark)));
      }
      top.pending_key = std::move(value);
      return;
    }
    top.entries.push_back(ValueEntry{std::move(*top.pending_key), std::move(value)});
    top.pending_key.reset();
  }

  // Counts what a value adds to the document; aliases count their whole copy.
  void charge(const Value& value, const YAML::Mark& mark, bool shallow = false) {
    ++values_;
    bytes_ += value.scalar().size();
    if (!shallow) {
      for (const Value& item : value.items()) charge(item, mark);
      for (const ValueEntry& e : value.entries()) {
        charge(e.key, mark);
        charge(e.value, mark);
      }
    }
    if (values_ > kMaxExpandedValues || bytes_ > kMaxExpandedScalarBytes) {
      throw BuildError(fmt::format("{}: document expands beyond {} values or {} bytes (aliases)", Where(mark),
                                   kMaxExpandedValues, kMaxExpandedScalarBytes));
    }
  }

  std::vector<Frame> stack_;
  std::vector<std::optional<Value>> anchors_;
  std::optional<Value> root_;
  size_t values_ = 0;
  size_t bytes_ = 0;
};

}  // namespace

shared::Result<Value> ParseYaml(std::string_view text) {
  // Helm's reader and every other one refuse anything but Unicode; so do we,
  // rather than pass bytes through that no YAML text can represent.
  if (auto fault = CheckUnicodeText(text)) return shared::Fail(*fault);
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    TreeBuilder builder;
    parser.HandleNextDocument(builder);
    std::optional<Value> root = builder.TakeRoot();
    return root ? std::move(*root) : Value::Null();
  } catch (const YAML::Exception& e) {
    return shared::Fail(std::string(e.what()));
  } catch (const BuildError& e) {
    return shared::Fail(std::string(e.what()));
  } catch (const std::exception& e) {
    return shared::Fail(std::string(e.what()));
  }
}

}  // namespace nimbrel::config

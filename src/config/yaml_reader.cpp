#include "config/yaml_reader.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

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
// instead of the UTF-8 form of U+0085 and U+00A0. Such a byte standing
// alone cannot be part of valid UTF-8, so put the character back.
std::string RepairEscapes(const std::string& value) {
  if (value.find_first_of("\x85\xA0") == std::string::npos) return value;
  std::string out;
  out.reserve(value.size() + 4);
  for (size_t i = 0; i < value.size();) {
    auto byte = static_cast<unsigned char>(value[i]);
    size_t len = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= value.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(value[i + k]) & 0xC0) == 0x80;
    if (valid) {
      out.append(value, i, len);
      i += len;
      continue;
    }
    if (byte == 0x85 || byte == 0xA0) {
      out.push_back('\xC2');
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back(static_cast<char>(byte));
    }
    ++i;
  }
  return out;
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

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { Deliver(mark, Value::Null(), anchor); }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || !anchors_[anchor]) {
      throw BuildError(fmt::format("{}: alias refers to a node that is not complete yet", Where(mark)));
    }
    Charge(*anchors_[anchor], mark);
    Deliver(mark, *anchors_[anchor], YAML::NullAnchor);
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
    Deliver(mark, std::move(v), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, Value::Sequence(), tag, anchor);
  }
  void OnSequenceEnd() override { Close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, Value::Mapping(), tag, anchor);
  }
  void OnMapEnd() override { Close(); }

 private:
  struct Frame {
    Value node;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    std::vector<ValueEntry> entries;
    std::optional<Value> pending_key;
  };

  void Open(const YAML::Mark& mark, Value node, const std::string& tag, YAML::anchor_t anchor) {
    if (tag != "?" && tag != "!" && !tag.empty()) node.set_tag(tag);
    stack_.push_back(Frame{std::move(node), anchor, mark, {}, std::nullopt});
  }

  void Close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.node.IsMapping()) {
      std::string tag = frame.node.tag();
      if (!frame.node.AdoptEntries(std::move(frame.entries))) {
        throw BuildError(fmt::format("{}: mapping has a duplicate key", Where(frame.mark)));
      }
      frame.node.set_tag(std::move(tag));
    }
    Deliver(frame.mark, std::move(frame.node), frame.anchor);
  }

  void Deliver(const YAML::Mark& mark, Value value, YAML::anchor_t anchor) {
    Charge(value, mark, /*shallow=*/true);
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
  void Charge(const Value& value, const YAML::Mark& mark, bool shallow = false) {
    ++values_;
    bytes_ += value.scalar().size();
    if (!shallow) {
      for (const Value& item : value.items()) Charge(item, mark);
      for (const ValueEntry& e : value.entries()) {
        Charge(e.key, mark);
        Charge(e.value, mark);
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

#pragma once
// The in-memory form of a Helm values file: mappings, lists and scalars,
// exactly as the YAML reader produced them, so that keys no component knows
// travel back to disk unchanged in value, type and nesting. Copying and
// comparing recurse per level; the reader keeps trees shallow enough.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::config {

struct ValueEntry;

class Value {
 public:
  enum class Kind { kNull, kScalar, kSequence, kMapping };

  // Null. The special members are defined below, once ValueEntry is complete.
  Value();
  ~Value();
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;

  static Value Null() { return Value(); }
  // A text: written quoted wherever it would otherwise read back as
  // something else.
  static Value Text(std::string text);
  static Value Bool(bool value);
  // A plain (unquoted) scalar kept as it was read: numbers, booleans and the
  // like go back to disk in their original notation.
  static Value Plain(std::string text);
  static Value Sequence(std::vector<Value> items = {});
  static Value Mapping();

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool IsNull() const { return kind_ == Kind::kNull; }
  [[nodiscard]] bool IsScalar() const { return kind_ == Kind::kScalar; }
  [[nodiscard]] bool IsSequence() const { return kind_ == Kind::kSequence; }
  [[nodiscard]] bool IsMapping() const { return kind_ == Kind::kMapping; }

  // A scalar that reads as a text: quoted, block or explicitly tagged as a
  // string, or plain and neither null, boolean nor number.
  [[nodiscard]] bool IsText() const;
  // Only the plain booleans true/True/TRUE count as switched on; the text
  // "true" does not.
  [[nodiscard]] bool IsTrue() const;

  // Scalar text as read (for texts: the text itself).
  [[nodiscard]] const std::string& scalar() const { return scalar_; }
  [[nodiscard]] bool plain() const { return plain_; }

  // An explicit tag from the file ("tag:yaml.org,2002:binary", "!custom"),
  // empty when there was none; written back so the value keeps its type.
  [[nodiscard]] const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }

  // Sequence items.
  [[nodiscard]] const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }

  // Mapping entries, sorted by key.
  [[nodiscard]] const std::vector<ValueEntry>& entries() const { return entries_; }
  // The value under a text key, or nullptr (also when this is no mapping).
  [[nodiscard]] const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // The mapping under `key` when there is one; nullptr when the key is
  // absent or holds anything else.
  [[nodiscard]] const Value* FindMapping(std::string_view key) const;
  // Stores `value` under a text key, replacing what was there. Only for
  // mappings.
  Value& Set(std::string_view key, Value value);
  // Get-or-create: the mapping under `key`; when the key is absent or holds
  // anything else (null, a text, a list), a new empty mapping replaces it.
  Value& Section(std::string_view key);

  // Builds a mapping from entries in any order. Keys equal as keys (same
  // text and both texts or both not) must not repeat: returns false then.
  bool AdoptEntries(std::vector<ValueEntry> entries);

  // Same tree: kinds, texts versus non-texts, scalar texts and tags.
  friend bool operator==(const Value& a, const Value& b);

 private:
  Kind kind_ = Kind::kNull;
  bool plain_ = false;
  std::string scalar_;
  std::string tag_;
  std::vector<Value> items_;
  std::vector<ValueEntry> entries_;
};

struct ValueEntry {
  Value key;  // a scalar (or null)
  Value value;
};

inline Value::Value() = default;
inline Value::~Value() = default;
inline Value::Value(const Value& other) = default;
inline Value::Value(Value&& other) noexcept = default;
inline Value& Value::operator=(const Value& other) = default;
inline Value& Value::operator=(Value&& other) noexcept = default;

// Key order of a written mapping: by key text, texts before other scalars.
bool KeyLess(const Value& a, const Value& b);

// Resolution of plain scalars the way Helm's reader treats them (the YAML
// 1.2 core schema): null, booleans and numbers are not texts.
bool IsCoreNull(std::string_view plain);
bool IsCoreBool(std::string_view plain);
bool IsCoreNumber(std::string_view plain);

}  // namespace nimbrel::config

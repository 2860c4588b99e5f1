/*
 * Implements the values tree: tests that classify plain scalars, and mappings held as vectors
 * sorted by key. Find and Set share one binary search, so entries must stay in CompareKeys order;
 * Set inserts at the position found and AdoptEntries sorts first. Whether a scalar is a text
 * depends on its plain flag and spelling, and that answer feeds key order, lookup and equality
 * alike. References returned by Set and Section point into the vector, so a later insert into the
 * same mapping can invalidate them.
 */
#include "config/values_tree.h"

#include <algorithm>

namespace nimbrel::config {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The empty string fails, so a lone sign or a bare prefix is not taken for a number.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

std::string_view StripSign(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  return s;
}

bool IsCoreFloat(std::string_view s) {
  s = StripSign(s);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  // [0-9]*(\.[0-9]*)?([eE][-+]?[0-9]+)? with at least one digit before the exponent.
  size_t i = 0;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Turns down ".", "+" and "e5", while "5." and "-.5" pass.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    // An exponent needs a digit of its own: "1e" and "1e+" are no numbers.
    if (i == s.size()) return false;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  // Leftover characters mean it is no float: "1.2.3" stops at the second dot, index 3 of 5, and so
  // stays a text.
  return i == s.size();
}

// Orders by key text first, then by rank, so the text "1" and the number 1 are different keys and
// sit side by side, text first.
int CompareKeys(const Value& a, const Value& b) {
  if (int c = a.scalar().compare(b.scalar()); c != 0) return c;
  // Texts first, then other scalars; null keys last.
  auto rank = [](const Value& v) { return v.IsText() ? 0 : (v.IsScalar() ? 1 : 2); };
  return rank(a) - rank(b);
}

}  // namespace

bool IsCoreNull(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

bool IsCoreBool(std::string_view s) {
  return s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE";
}

bool IsCoreNumber(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::string_view unsigned_part = StripSign(s);
  if (AllOf(unsigned_part, IsDigit)) return true;
  // The prefixes are tested on the unstripped string, so a signed "-0x1F" is a text. "0o17" is a
  // number, "0o18" is not.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o') {
    return AllOf(s.substr(2), [](char c) { return c >= '0' && c <= '7'; });
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return AllOf(s.substr(2), IsHexDigit);
  return IsCoreFloat(s);
}

Value Value::Text(std::string text) {
  Value v;
  v.kind_ = Kind::kScalar;
  v.scalar_ = std::move(text);
  return v;
}

// Built as a plain scalar because IsTrue rejects texts.
Value Value::Bool(bool value) { return Plain(value ? "true" : "false"); }

Value Value::Plain(std::string text) {
  Value v = Text(std::move(text));
  v.plain_ = true;
  return v;
}

Value Value::Sequence(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kSequence;
  v.items_ = std::move(items);
  return v;
}

Value Value::Mapping() {
  Value v;
  v.kind_ = Kind::kMapping;
  return v;
}

bool Value::IsText() const {
  if (kind_ != Kind::kScalar) return false;
  // Anything not plain is a text whatever it spells, so a quoted "true" or an empty string stops
  // here.
  if (!plain_) return true;
  return !IsCoreNull(scalar_) && !IsCoreBool(scalar_) && !IsCoreNumber(scalar_);
}

bool Value::IsTrue() const {
  return kind_ == Kind::kScalar && plain_ && (scalar_ == "true" || scalar_ == "True" || scalar_ == "TRUE");
}

bool KeyLess(const Value& a, const Value& b) { return CompareKeys(a, b) < 0; }

namespace {

// Position of the first entry whose key is not less than the text key.
template <class Entries>
auto LowerBound(Entries& entries, std::string_view key) {
  return std::lower_bound(entries.begin(), entries.end(), key, [](const ValueEntry& e, std::string_view k) {
    if (int c = e.key.scalar().compare(k); c != 0) return c < 0;
    return false;  // texts sort first among equal texts, so stop here
  });
}

}  // namespace

const Value* Value::Find(std::string_view key) const {
  if (kind_ != Kind::kMapping) return nullptr;
  // Several entries may share this spelling; only a text key matches. A mapping whose sole key is
  // an unquoted 8080 gives nullptr for "8080".
  for (auto it = LowerBound(entries_, key); it != entries_.end() && it->key.scalar() == key; ++it) {
    if (it->key.IsText()) return &it->value;
  }
  return nullptr;
}

Value* Value::Find(std::string_view key) {
  // Casting const away is sound because this overload is only chosen on a non-const Value.
  return const_cast<Value*>(static_cast<const Value*>(this)->Find(key));
}

const Value* Value::FindMapping(std::string_view key) const {
  const Value* v = Find(key);
  return v != nullptr && v->IsMapping() ? v : nullptr;
}

// The kind is not checked: on anything but a mapping the entry would be stored, yet Find would not
// see it.
Value& Value::Set(std::string_view key, Value value) {
  if (Value* existing = Find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  // The position lies before any non-text key of the same spelling, which keeps texts first as
  // CompareKeys demands.
  auto it = LowerBound(entries_, key);
  it = entries_.insert(it, ValueEntry{Text(std::string(key)), std::move(value)});
  return it->value;
}

// Calls can be chained to build a nested path, but a scalar or list in the way is lost.
Value& Value::Section(std::string_view key) {
  Value* existing = Find(key);
  if (existing != nullptr && existing->IsMapping()) return *existing;
  return Set(key, Mapping());
}

bool Value::AdoptEntries(std::vector<ValueEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ValueEntry& a, const ValueEntry& b) { return KeyLess(a.key, b.key); });
  // After sorting, repeated keys are neighbours, so one pass finds them. On false this value is
  // unchanged, since only the local copy was sorted.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (CompareKeys(entries[i - 1].key, entries[i].key) == 0) return false;
  }
  kind_ = Kind::kMapping;
  entries_ = std::move(entries);
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_ || a.tag_ != b.tag_) return false;
  switch (a.kind_) {
    case Value::Kind::kNull:
      return true;
    case Value::Kind::kScalar:
      // Quoted and plain abc are equal, both being texts; quoted "1" and plain 1 are not. Numbers
      // compare by spelling, so 1 and 1.0 differ.
      return a.scalar_ == b.scalar_ && a.IsText() == b.IsText();
    case Value::Kind::kSequence:
      return a.items_ == b.items_;
    case Value::Kind::kMapping:
      if (a.entries_.size() != b.entries_.size()) return false;
      // Sorted entries make an index-by-index comparison enough: the order of keys in the source
      // file has no effect.
      for (size_t i = 0; i < a.entries_.size(); ++i) {
        if (!(a.entries_[i].key == b.entries_[i].key) || !(a.entries_[i].value == b.entries_[i].value)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace nimbrel::config

/*
 * Reads and writes a variable through the typed pointer held in a variant, so one flag class
 * covers several value types. The constructor takes the default from that variable as text; Set
 * later parses new text into the same variable, and ValueText turns the current value back into
 * text. A flag remembers whether a Set has succeeded, and list values depend on that.
 */
#include "cli/flag.h"

#include <algorithm>
#include <climits>

#include "cli/go_parse.h"

namespace nimbrel::cli {
namespace {

// Merges the lambdas' call operators so std::visit picks one by pointer type; a Target type that
// no lambda accepts fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

Flag::Flag(std::string name, std::string shorthand, std::string usage, Target target)
    : name_(std::move(name)), shorthand_(std::move(shorthand)), usage_(std::move(usage)), target_(target) {
  // Reads through the pointer, so the target must be non-null and already hold its default here.
  default_text_ = ValueText();
}

// The enumerators must keep the order of the Target alternatives: index 2 is both int* and kInt.
FlagType Flag::type() const { return static_cast<FlagType>(target_.index()); }

std::string_view Flag::type_name() const {
  switch (type()) {
    case FlagType::kBool: return "bool";
    case FlagType::kString: return "string";
    case FlagType::kInt: return "int";
    case FlagType::kStrings: return "stringSlice";
    case FlagType::kDuration: return "duration";
  }
  return "";
}

// Compares the default as ValueText wrote it, so a change of format there must be matched here;
// the current value plays no part.
bool Flag::default_is_zero() const {
  switch (type()) {
    case FlagType::kBool: return default_text_ == "false";
    case FlagType::kString: return default_text_.empty();
    case FlagType::kInt: return default_text_ == "0";
    case FlagType::kStrings: return default_text_ == "[]";
    case FlagType::kDuration: return default_text_ == "0s";
  }
  return false;
}

// Each branch parses or checks before it assigns, so a refused value leaves the target as it was.
shared::Status Flag::Set(std::string_view value) {
  shared::Status status = std::visit(
      Overloaded{
          [&](bool* b) -> shared::Status {
            auto parsed = ParseGoBool(value);
            if (!parsed) return shared::Fail(parsed.error());
            *b = *parsed;
            return {};
          },
          [&](std::string* s) -> shared::Status {
            if (!choices_.empty() && std::find(choices_.begin(), choices_.end(), value) == choices_.end()) {
              std::string allowed;
              for (const auto& choice : choices_) {
                allowed += (allowed.empty() ? "" : ", ") + shared::text::go_quote(choice);
              }
              return shared::Fail("must be one of " + allowed);
            }
            *s = std::string(value);
            return {};
          },
          [&](int* i) -> shared::Status {
            auto parsed = ParseGoInt(value, INT_MIN, INT_MAX);
            if (!parsed) return shared::Fail(parsed.error());
            *i = static_cast<int>(*parsed);
            return {};
          },
          [&](std::vector<std::string>* list) -> shared::Status {
            // A list is one line: CSV would read the first record and drop
            // every later line without a word.
            if (value.find_first_of("\r\n") != std::string_view::npos) return shared::Fail("line break in a list");
            auto record = ReadCsvRecord(value);
            if (!record) return shared::Fail(record.error());
            // The first occurrence replaces the default; later ones append.
            if (!changed_) list->clear();
            // With default [x], setting "a,b" gives [a,b], and then "c" gives [a,b,c].
            list->insert(list->end(), record->begin(), record->end());
            return {};
          },
          [&](shared::Duration* d) -> shared::Status {
            auto parsed = ParseGoDuration(value);
            if (!parsed) return shared::Fail(parsed.error());
            *d = *parsed;
            return {};
          },
      },
      target_);
  // Updated only after the visit, because the list branch reads the old value; a failed first
  // value therefore still lets the next one replace the default.
  if (status) changed_ = true;
  return status;
}

std::string Flag::ValueText() const {
  return std::visit(Overloaded{
                        [](bool* b) -> std::string { return *b ? "true" : "false"; },
                        [](std::string* s) -> std::string { return *s; },
                        [](int* i) -> std::string { return std::to_string(*i); },
                        [](std::vector<std::string>* list) -> std::string { return "[" + WriteCsvRecord(*list) + "]"; },
                        [](shared::Duration* d) -> std::string { return shared::text::go_duration(*d); },
                    },
                    target_);
}

}  // namespace nimbrel::cli

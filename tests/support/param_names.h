#pragma once
// Readable names for value-parameterised tests: listings and ctest show
// "Counts/ArgumentRules.CheckedBeforeAnyHook/1_cluster_create_a_b" instead of
// "/1" and a byte dump of the case.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::testing {

// The case's index (which keeps names unique), then `text` reduced to
// letters, digits and single underscores, at most 40 of them.
inline std::string ParamName(std::string_view text, size_t index) {
  std::string name = std::to_string(index);
  bool gap = true;
  for (const char c : text) {
    if (name.size() >= 48) break;
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      if (gap) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

inline std::string ParamText(const std::string& text) { return text; }
inline std::string ParamText(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) out += word + ' ';
  return out;
}

// Names each case after one of its fields: NameFrom(&Case::input).
template <class Case, class Field>
auto NameFrom(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) {
    return ParamName(ParamText(info.param.*field), info.index);
  };
}

}  // namespace nimbrel::testing

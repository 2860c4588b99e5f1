#pragma once
// The strict way this program reads other programs' JSON: a missing or null
// member is empty, a member of the wrong type or an integer out of range is
// an error naming where it sits ("items[2].spec.ports[0].port: ..."). The
// first error wins; readers of one document derive from this.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shared/error/error.h"
#include "shared/json/json.h"

namespace nimbrel::shared::json {

class StrictReader {
 public:
  std::optional<Error> error;

  // The member, or nullptr when it is missing or null.
  static const nlohmann::json* Field(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void Fail(const std::string& where, std::string_view expected, const nlohmann::json& value) {
    if (!error) error = Error(fmt::format("{}: expected {}, found {}", where, expected, value.type_name()));
  }

  void Text(const nlohmann::json& object, const char* key, const std::string& where, std::string& out) {
    const nlohmann::json* value = Field(object, key);
    if (value == nullptr) return;
    if (!value->is_string()) return Fail(where + "." + key, "a string", *value);
    out = value->get_ref<const std::string&>();
  }

  template <class Int>
  void Integer(const nlohmann::json& object, const char* key, const std::string& where, Int& out) {
    const nlohmann::json* value = Field(object, key);
    if (value == nullptr) return;
    const std::string at = where + "." + key;
    if (value->is_number_unsigned()) {
      const auto n = value->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return Range(at, value->dump());
      out = static_cast<Int>(n);
    } else if (value->is_number_integer()) {
      const auto n = value->get<std::int64_t>();
      if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) return Range(at, value->dump());
      out = static_cast<Int>(n);
    } else {
      Fail(at, "an integer", *value);
    }
  }

 protected:
  void Range(const std::string& where, const std::string& number) {
    if (!error) error = Error(fmt::format("{}: number {} out of range", where, number));
  }
};

}  // namespace nimbrel::shared::json

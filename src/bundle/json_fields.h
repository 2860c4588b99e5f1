#pragma once
// Lenient reading of the cluster's JSON for the bundle: a member that is
// missing or of another type reads as absent, so one odd object costs only
// itself, never the rest of a listing a helper needs to see.

#include <initializer_list>
#include <string>

#include "shared/json/json.h"

namespace nimbrel::bundle {

// The member at a path of keys, or nullptr.
inline const nlohmann::json* Member(const nlohmann::json& object, std::initializer_list<const char*> keys) {
  const nlohmann::json* at = &object;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

// The text at a path of keys, or "".
inline std::string TextAt(const nlohmann::json& object, std::initializer_list<const char*> keys) {
  const nlohmann::json* value = Member(object, keys);
  return value != nullptr && value->is_string() ? value->get<std::string>() : "";
}

}  // namespace nimbrel::bundle

#include "shared/json/parse.h"

namespace nimbrel::shared::json {

nlohmann::json Parse(std::string_view text) {
  // The library's parser keeps its own stack on the heap; the callback only
  // marks a container opened too deep. Its contents are skipped rather than
  // built, and the whole document is then refused.
  bool too_deep = false;
  const auto limit = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // `depth` counts the containers around the one being opened.
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxNesting) too_deep = true;
    return !too_deep;
  };
  nlohmann::json document = nlohmann::json::parse(text, limit, /*allow_exceptions=*/false);
  if (too_deep) return nlohmann::json(nlohmann::json::value_t::discarded);
  return document;
}

}  // namespace nimbrel::shared::json

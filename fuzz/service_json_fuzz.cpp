// Feeds arbitrary bytes to the readers of kubectl's service JSON (one
// service and a list) and converts whatever they accept.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dev/providers/kubectl/service_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto service = nimbrel::dev::kubectl::ParseServiceJSON(text)) {
    (void)nimbrel::dev::kubectl::ConvertJSONToServiceInfo(*service, "default");
  }
  if (const auto list = nimbrel::dev::kubectl::ParseServiceListJSON(text)) {
    for (const auto& item : list->Items) (void)nimbrel::dev::kubectl::ConvertJSONToServiceInfo(item, "default");
  }
  return 0;
}

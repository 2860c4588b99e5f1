// Feeds arbitrary bytes to the reader of `k3d cluster list --output json`
// and to everything derived from a listing it accepts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cluster/providers/k3d/k3d_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto listing = nimbrel::cluster::ParseK3dClusterList(text);
  if (!listing) return 0;
  const auto infos = nimbrel::cluster::ToClusterInfos(*listing);
  const auto claimed = nimbrel::cluster::ClaimedHostPorts(*listing);
  for (const auto& info : infos) {
    (void)nimbrel::cluster::FormatRFC3339(info.CreatedAt);
  }
  (void)claimed;
  return 0;
}

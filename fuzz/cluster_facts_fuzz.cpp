// Feeds arbitrary bytes to the readers of what a cluster nimbrel did not
// create says about itself: memory quantities, `kubectl version -o json`,
// the node list, and the ingress and storage class lists.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kube/cluster_classes.h"
#include "kube/cluster_facts.h"
#include "kube/memory_quantity.h"
#include "kube/supported_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)nimbrel::kube::ParseMemoryQuantity(text);
  (void)nimbrel::kube::ParseMinorVersion(text);
  if (const auto version = nimbrel::kube::ParseServerVersion(text)) (void)nimbrel::kube::ParseMinorVersion(*version);
  (void)nimbrel::kube::ParseNodeMemory(text);
  for (const auto kind : {nimbrel::kube::ClassKind::kIngress, nimbrel::kube::ClassKind::kStorage}) {
    if (const auto classes = nimbrel::kube::ParseClassList(text, kind)) (void)nimbrel::kube::DescribeClasses(*classes);
  }
  return 0;
}

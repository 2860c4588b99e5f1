// Any bytes as a values file: the reader either builds a tree or reports an
// error; it never crashes, hangs or expands aliases without bound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/yaml_reader.h"
#include "config/yaml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = nimbrel::config::ParseYaml(text);
  if (tree) (void)nimbrel::config::EmitYaml(*tree);
  return 0;
}

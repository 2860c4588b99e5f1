// Whatever the reader accepts, the writer writes so that it reads back as
// the same tree, and writing that tree again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/yaml_reader.h"
#include "config/yaml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = nimbrel::config::ParseYaml(text);
  if (!first) return 0;
  std::string written = nimbrel::config::EmitYaml(*first);
  auto second = nimbrel::config::ParseYaml(written);
  if (!second) {
    std::fprintf(stderr, "written YAML does not read back: %s\n---\n%s\n", second.error().message().c_str(),
                 written.c_str());
    std::abort();
  }
  if (!(*first == *second)) {
    std::fprintf(stderr, "tree changed on the round trip\n---\n%s\n", written.c_str());
    std::abort();
  }
  if (nimbrel::config::EmitYaml(*second) != written) {
    std::fprintf(stderr, "writing is not stable\n---\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}

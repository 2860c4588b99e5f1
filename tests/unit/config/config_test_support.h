#pragma once
// Helpers for the configuration tests: a private working directory and
// small tree builders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "config/values_tree.h"
#include "config/yaml_reader.h"
#include "config/yaml_writer.h"

namespace nimbrel::config::testing {

// Runs the test inside a fresh temporary directory (the wizard works in
// the current directory).
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbrel-config-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;

 private:
  std::filesystem::path previous_;
};

// `text` written `times` times over.
inline std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

inline Value Parse(const std::string& yaml) {
  auto v = ParseYaml(yaml);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message()) << "\n" << yaml;
  return v ? *v : Value();
}

// The text at a dotted path, "<missing>" or "<not text>".
inline std::string TextAt(const Value& tree, const std::string& dotted) {
  const Value* at = &tree;
  std::stringstream parts(dotted);
  std::string key;
  while (std::getline(parts, key, '.')) {
    at = at->Find(key);
    if (at == nullptr) return "<missing>";
  }
  if (at->IsTrue()) return "<true>";
  if (at->IsScalar() && at->plain() && at->scalar() == "false") return "<false>";
  return at->IsText() ? at->scalar() : "<not text>";
}

}  // namespace nimbrel::config::testing

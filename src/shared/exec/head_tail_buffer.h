#pragma once
// Keeps the beginning and the end of a stream of unknown length in bounded
// memory: a program's error output can be huge, and what explains a failure
// is nearly always in its first or last lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::exec {

class HeadTailBuffer {
 public:
  static constexpr size_t kDefaultLimit = 32 * 1024;

  explicit HeadTailBuffer(size_t head_limit = kDefaultLimit, size_t tail_limit = kDefaultLimit);

  void Append(std::string_view data);

  // The head, then (when something was dropped) a line saying how many bytes
  // were left out, then the tail.
  [[nodiscard]] std::string Text() const;
  [[nodiscard]] uint64_t total() const { return total_; }

 private:
  size_t head_limit_;
  size_t tail_limit_;
  std::string head_;
  std::vector<char> ring_;  // the tail, oldest byte at `ring_start_`
  size_t ring_start_ = 0;
  size_t ring_size_ = 0;
  uint64_t total_ = 0;
};

}  // namespace nimbrel::shared::exec

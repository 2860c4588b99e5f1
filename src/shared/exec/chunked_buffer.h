#pragma once
// Collects a program's whole output as it arrives. It grows by whole chunks,
// each twice the last up to a limit, so nothing already read is ever moved
// (a growing string copies all it holds each time it doubles, and briefly
// holds both copies); the text is put together once, at the end, each
// chunk released as soon as it is copied out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::exec {

class ChunkedBuffer {
 public:
  ChunkedBuffer() = default;
  ~ChunkedBuffer();
  ChunkedBuffer(const ChunkedBuffer&) = delete;
  ChunkedBuffer& operator=(const ChunkedBuffer&) = delete;

  void Append(std::string_view data);
  [[nodiscard]] std::size_t size() const { return size_; }
  // Everything appended, in order; the buffer is empty afterwards.
  std::string Take();

 private:
  struct Chunk {
    char* data;
    std::size_t capacity;
    std::size_t used;
  };
  void grow();
  static void release(Chunk& chunk);

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace nimbrel::shared::exec

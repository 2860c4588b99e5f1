#include "shared/exec/chunked_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace nimbrel::shared::exec {
namespace {

// Most programs print a few lines: the first chunk is small.
constexpr std::size_t kFirstChunk = 16 * 1024;
constexpr std::size_t kLargestChunk = 8 * 1024 * 1024;
// Chunks this large are mapped from the system directly, so that releasing
// one hands its memory back at once (the allocator may keep freed blocks,
// and the text being put together would then sit beside them).
constexpr std::size_t kMappedChunk = 256 * 1024;
// The size from which the allocator always maps a block of its own.
constexpr std::size_t kOwnMapping = 32 * 1024 * 1024;

// Large output spends most of its time in page faults, one for every 4 KiB
// touched: regions this large ask for huge pages instead, where the system
// offers them on request.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

void AskForHugePages(void* start, std::size_t length) {
#ifdef MADV_HUGEPAGE
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)length;
#endif
}

char* Allocate(std::size_t capacity) {
  if (capacity < kMappedChunk) return new char[capacity];
  void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  AskForHugePages(memory, capacity);
  return static_cast<char*>(memory);
}

}  // namespace

ChunkedBuffer::~ChunkedBuffer() {
  for (Chunk& chunk : chunks_) release(chunk);
}

void ChunkedBuffer::release(Chunk& chunk) {
  if (chunk.data == nullptr) return;
  if (chunk.capacity < kMappedChunk) {
    delete[] chunk.data;
  } else {
    ::munmap(chunk.data, chunk.capacity);
  }
  chunk.data = nullptr;
}

void ChunkedBuffer::grow() {
  const std::size_t capacity = chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kLargestChunk);
  chunks_.push_back(Chunk{Allocate(capacity), capacity, 0});
}

void ChunkedBuffer::Append(std::string_view data) {
  size_ += data.size();
  while (!data.empty()) {
    if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) grow();
    Chunk& chunk = chunks_.back();
    const std::size_t take = std::min(data.size(), chunk.capacity - chunk.used);
    std::memcpy(chunk.data + chunk.used, data.data(), take);
    chunk.used += take;
    data.remove_prefix(take);
  }
}

std::string ChunkedBuffer::Take() {
  std::string text;
  text.reserve(size_);
  // A text this large is a mapping of its own, never a piece of the heap.
  if (size_ >= kOwnMapping) AskForHugePages(text.data(), size_);
  for (Chunk& chunk : chunks_) {
    text.append(chunk.data, chunk.used);
    release(chunk);
  }
  chunks_.clear();
  size_ = 0;
  return text;
}

}  // namespace nimbrel::shared::exec

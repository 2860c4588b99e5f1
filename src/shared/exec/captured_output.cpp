#include "shared/exec/captured_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace nimbrel::shared::exec {
namespace {

// Most programs print a few lines: those stay on the heap.
constexpr std::size_t kFirstCapacity = 256;
// From this size on, the output gets a mapping of its own, which can grow
// without copying and is handed back whole when released. It keeps ordinary
// pages: asking for huge pages made the first touch either twice as fast or
// five times slower, as the system found them free or had to compact memory
// first, while small pages cost the same every time.
constexpr std::size_t kMappedFrom = 256 * 1024;

std::size_t PageSize() {
  static const auto kSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return kSize;
}

std::size_t RoundUpToPage(std::size_t size) {
  const std::size_t page = PageSize();
  return (size + page - 1) / page * page;
}

char* Map(std::size_t capacity) {
  void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(memory);
}

// A larger mapping holding what `data` holds; the pages are moved, not
// copied, where the system can do that.
char* Remap(char* data, std::size_t used, std::size_t capacity, std::size_t new_capacity) {
#ifdef MREMAP_MAYMOVE
  (void)used;
  void* memory = ::mremap(data, capacity, new_capacity, MREMAP_MAYMOVE);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(memory);
#else
  char* larger = Map(new_capacity);
  std::memcpy(larger, data, used);
  ::munmap(data, capacity);
  return larger;
#endif
}

}  // namespace

CapturedOutput::~CapturedOutput() { clear(); }

CapturedOutput& CapturedOutput::operator=(const CapturedOutput& other) {
  if (this != &other) {
    clear();
    Append(other.view());
  }
  return *this;
}

CapturedOutput::CapturedOutput(CapturedOutput&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

CapturedOutput& CapturedOutput::operator=(CapturedOutput&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void CapturedOutput::clear() {
  if (mapped_) {
    ::munmap(data_, capacity_);
  } else {
    std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc): paired with realloc in reserve
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  mapped_ = false;
}

void CapturedOutput::reserve(std::size_t wanted) {
  if (wanted <= capacity_) return;
  std::size_t capacity = std::max({wanted, capacity_ * 2, kFirstCapacity});
  if (capacity < kMappedFrom) {
    void* larger = std::realloc(data_, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
    if (larger == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(larger);
  } else if (mapped_) {
    capacity = RoundUpToPage(capacity);
    data_ = Remap(data_, size_, capacity_, capacity);
  } else {
    capacity = RoundUpToPage(capacity);
    char* mapping = Map(capacity);
    if (size_ > 0) std::memcpy(mapping, data_, size_);
    std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc)
    data_ = mapping;
    mapped_ = true;
  }
  capacity_ = capacity;
}

void CapturedOutput::Append(std::string_view data) {
  if (data.empty()) return;
  reserve(size_ + data.size());
  std::memcpy(data_ + size_, data.data(), data.size());
  size_ += data.size();
}

std::ostream& operator<<(std::ostream& out, const CapturedOutput& output) { return out << output.view(); }

}  // namespace nimbrel::shared::exec

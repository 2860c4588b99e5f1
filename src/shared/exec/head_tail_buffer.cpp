/*
 * Splits a byte stream into a head, filled first and then left unchanged, and a ring holding the
 * latest bytes after it. Append feeds both and counts every byte; Text joins them and derives the
 * size of the gap from that count.
 */
#include "shared/exec/head_tail_buffer.h"

#include <algorithm>

#include <fmt/format.h>

namespace nimbrel::shared::exec {

HeadTailBuffer::HeadTailBuffer(size_t head_limit, size_t tail_limit)
    : head_limit_(head_limit), tail_limit_(tail_limit) {}

void HeadTailBuffer::Append(std::string_view data) {
  total_ += data.size();
  if (head_.size() < head_limit_) {
    const size_t take = std::min(head_limit_ - head_.size(), data.size());
    head_.append(data.substr(0, take));
    data.remove_prefix(take);
  }
  const size_t cap = tail_limit_;
  // Returning on a zero cap also keeps the modulo below from dividing by zero.
  if (data.empty() || cap == 0) return;
  // Made only for output that outgrows the head, which most never does.
  if (ring_.empty()) ring_.resize(cap);
  if (data.size() >= cap) {
    data = data.substr(data.size() - cap);
    std::copy(data.begin(), data.end(), ring_.begin());
    ring_start_ = 0;
    ring_size_ = cap;
    return;
  }
  // With cap 4, start 0 and size 3, two new bytes go to indexes 3 and 0; grown is 5, so the start
  // moves to 1.
  const size_t write = (ring_start_ + ring_size_) % cap;
  const size_t to_end = std::min(data.size(), cap - write);
  std::copy_n(data.data(), to_end, ring_.data() + write);
  std::copy_n(data.data() + to_end, data.size() - to_end, ring_.data());
  const size_t grown = ring_size_ + data.size();
  if (grown > cap) ring_start_ = (ring_start_ + grown - cap) % cap;
  ring_size_ = std::min(grown, cap);
}

std::string HeadTailBuffer::Text() const {
  std::string text = head_;
  const uint64_t omitted = total_ - head_.size() - ring_size_;
  if (omitted > 0) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += fmt::format("... {} bytes omitted ...\n", omitted);
  }
  if (ring_size_ == 0) return text;
  // The tail may wrap: first the bytes up to the ring's end, then the rest from index 0.
  const size_t first = std::min(ring_size_, ring_.size() - ring_start_);
  text.append(ring_.data() + ring_start_, first);
  text.append(ring_.data(), ring_size_ - first);
  return text;
}

}  // namespace nimbrel::shared::exec

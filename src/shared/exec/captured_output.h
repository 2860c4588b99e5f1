#pragma once
// A program's whole standard output, kept in the memory it was read into.
// Large output lives in a mapping of its own that grows in place: the system
// moves its pages when it must relocate it, so nothing already read is
// copied and every byte is written once. (Collecting pieces and putting them
// together at the end wrote each byte twice, and fresh pages cost the system
// more to hand out than the copy itself.)

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

namespace nimbrel::shared::exec {

class CapturedOutput {
 public:
  CapturedOutput() = default;
  // From given text, as fake programs and tests answer.
  template <typename Text>
    requires std::is_convertible_v<const Text&, std::string_view>
  CapturedOutput(const Text& text) {  // NOLINT(google-explicit-constructor)
    Append(std::string_view(text));
  }
  CapturedOutput(const CapturedOutput& other) { Append(other.view()); }
  CapturedOutput& operator=(const CapturedOutput& other);
  CapturedOutput(CapturedOutput&& other) noexcept;
  CapturedOutput& operator=(CapturedOutput&& other) noexcept;
  ~CapturedOutput();

  void Append(std::string_view data);
  // Empty, with nothing held.
  void clear();

  [[nodiscard]] std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] const char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  friend bool operator==(const CapturedOutput& output, std::string_view text) { return output.view() == text; }
  friend std::ostream& operator<<(std::ostream& out, const CapturedOutput& output);

 private:
  void reserve(std::size_t wanted);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;  // data_ is a mapping of its own, else from the heap
};

}  // namespace nimbrel::shared::exec

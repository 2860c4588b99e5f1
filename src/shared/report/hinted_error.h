#pragma once

#include <string_view>

namespace nimbrel::shared::report {

// The capability of an error kind to come with advice for the user, which
// the error report shows after the error's own text, in place of the
// generic failure box.
class HintedError {
 public:
  virtual ~HintedError() = default;
  [[nodiscard]] virtual std::string_view Hint() const = 0;
};

}  // namespace nimbrel::shared::report

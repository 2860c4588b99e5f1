#pragma once

#include "shared/text/go_format.h"

namespace nimbrel::shared::report {

// The capability of an error kind to say for itself whether retrying makes sense.
class RecoverableError {
 public:
  virtual ~RecoverableError() = default;
  [[nodiscard]] virtual bool IsRecoverable() const = 0;
  [[nodiscard]] virtual Duration GetRetryAfter() const = 0;
};

}  // namespace nimbrel::shared::report

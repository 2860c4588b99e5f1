#pragma once
// The capability of an error kind to head its own report and, when the cause
// of the failure is known, to list what the user can check. The report finds
// it anywhere in the error's chain, so wrapping does not lose it.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::report {

struct Troubleshooting {
  std::string Issue;               // what went wrong, in a few words
  std::vector<std::string> Steps;  // shown numbered from 1
};

class TroubleshootingError {
 public:
  virtual ~TroubleshootingError() = default;
  // The error line shown in place of the generic "❌ Operation failed".
  [[nodiscard]] virtual std::string_view Headline() const = 0;
  // Nothing known: the report shows the error's text as its details.
  [[nodiscard]] virtual const Troubleshooting* Steps() const = 0;
};

}  // namespace nimbrel::shared::report

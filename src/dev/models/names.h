#pragma once
// Names that go into argument lists of kubectl and telepresence, and text
// from those programs that goes to the terminal.

#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::dev {

// A DNS-1123 label (what Kubernetes requires of namespaces and service
// names): 1 to 63 characters, lower-case ASCII letters, digits and '-',
// beginning and ending with a letter or digit. So it never starts with '-'
// and can never be taken for an option. `what` names it in the error
// ("service name", "namespace").
shared::Status ValidateResourceName(std::string_view name, std::string_view what);
[[nodiscard]] bool IsResourceName(std::string_view name);

// The text without control characters (C0, DEL, C1 and the escape that
// starts terminal sequences), so program output cannot move the cursor or
// change colours when shown. Line feeds stay, tabs become spaces, bytes that
// are not UTF-8 become U+FFFD.
std::string StripControl(std::string_view text);

}  // namespace nimbrel::dev

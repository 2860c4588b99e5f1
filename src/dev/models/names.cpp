/*
 * Checks names before they enter argument lists and cleans program output, by applying the shared
 * text helpers with this module's error type and settings.
 */
#include "dev/models/names.h"

#include <fmt/format.h>

#include "dev/models/dev_errors.h"
#include "shared/text/dns_names.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::dev {

bool IsResourceName(std::string_view name) { return shared::text::IsDnsLabel(name); }

shared::Status ValidateResourceName(std::string_view name, std::string_view what) {
  if (IsResourceName(name)) return shared::Ok();
  // The typed kind lets callers recognise a bad name without comparing message texts.
  return shared::Fail(shared::Error::Typed(
      ErrInvalidName{},
      fmt::format("invalid {} {}: must be 1-63 lower-case letters, digits or '-', starting and ending "
                  "with a letter or digit",
                  what, shared::text::go_quote(name))));
}

std::string StripControl(std::string_view text) {
  // The full qualification picks the shared function; the bare name would look in this namespace
  // first.
  return shared::text::StripControl(text, {true, shared::text::Tabs::kSpace});
}

}  // namespace nimbrel::dev

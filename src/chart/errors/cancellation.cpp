#include "chart/errors/cancellation.h"

#include "shared/error/outcome.h"

namespace nimbrel::chart {

std::optional<shared::Error> CancellationOf(const shared::Context& ctx) {
  const auto err = ctx.err();
  if (!err || !shared::is(*err, shared::ContextCanceled())) return std::nullopt;
  return shared::Error::Typed(shared::ErrInterrupted{}, err->message(), *err);
}

}  // namespace nimbrel::chart

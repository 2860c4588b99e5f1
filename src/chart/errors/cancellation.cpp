/*
 * Turns a user's cancellation into an interruption error that keeps the context's own error as
 * message and cause.
 */
#include "chart/errors/cancellation.h"

#include "shared/error/outcome.h"

namespace nimbrel::chart {

std::optional<shared::Error> CancellationOf(const shared::Context& ctx) {
  if (!shared::WasInterrupted(ctx)) return std::nullopt;
  const shared::Error cause = *ctx.err();
  return shared::Error::Typed(shared::ErrInterrupted{}, cause.message(), cause);
}

}  // namespace nimbrel::chart

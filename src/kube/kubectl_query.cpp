/*
 * Checks a context name, builds the kubectl query that carries it, and words the failure of such a
 * run. KubectlQuery does not check the name itself, so callers validate first.
 */
#include "kube/kubectl_query.h"

#include <algorithm>

#include <fmt/format.h>

#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::kube {
namespace {

// Far beyond any real context name; a bound for what reaches argv and errors.
constexpr std::size_t kMaxContextNameLength = 253;

}  // namespace

shared::Status ValidateKubeContextName(const std::string& kube_context) {
  if (kube_context.empty()) return shared::Fail("no kube context named: the current one is never used implicitly");
  const bool control = std::any_of(kube_context.begin(), kube_context.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20. The
    // cast lets names in UTF-8 through.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (control || kube_context.size() > kMaxContextNameLength) {
    // At most the first 64 bytes are echoed, so an overlong name cannot flood the message.
    return shared::Fail(fmt::format("invalid kube context name {}",
                                    shared::text::go_quote(shared::text::ForCell(kube_context.substr(0, 64)))));
  }
  return shared::Ok();
}

shared::exec::ExecuteOptions KubectlQuery(const std::string& kube_context, std::vector<std::string> args) {
  args.emplace_back("--context");
  args.push_back(kube_context);
  return shared::exec::QueryOptions("kubectl", std::move(args), shared::exec::TimeLimit::kCluster);
}

std::string KubectlFailure(const shared::exec::Execution& run) {
  std::string failure = shared::text::ForCell(run.status.error().message());
  const auto lines = shared::text::NonBlankLines(run.result.Stderr);
  // Without any error output the status message stands alone, with no trailing colon.
  if (lines.empty()) return failure;
  return fmt::format("{}: {}", failure, shared::text::ForCell(lines.back()));
}

}  // namespace nimbrel::kube

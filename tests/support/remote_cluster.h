#pragma once
// A cluster nimbrel did not create, as the fake executor answers for it: one
// that passes the installation's preflight (kube/preflight.h) unless the
// permission questions are answered otherwise.

#include <string>

#include "support/fake_executor.h"

namespace nimbrel::testing {

// Version, nodes (32Gi), a default storage class for `context`, and
// `can_i` for every `kubectl auth can-i` question.
void AnswerPreflight(FakeExecutor& exec, const std::string& context, FakeReply can_i = {0, "yes\n", ""});

}  // namespace nimbrel::testing

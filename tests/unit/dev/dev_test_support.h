#pragma once
// Short forms for scripted program answers.

#include <string>

#include "support/fake_executor.h"

namespace nimbrel::testing {

inline FakeReply Reply(int exit_code = 0, std::string out = {}, std::string err = {}) {
  return FakeReply{exit_code, std::move(out), std::move(err)};
}

}  // namespace nimbrel::testing

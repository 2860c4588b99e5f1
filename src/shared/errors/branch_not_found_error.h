#pragma once

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::errors {

// The requested branch of the chart repository does not exist.
struct BranchNotFoundError : ErrorKind {
  std::string Branch;
  explicit BranchNotFoundError(std::string branch) : Branch(std::move(branch)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "BranchNotFoundError"; }
};

Error NewBranchNotFoundError(const std::string& branch);

}  // namespace nimbrel::shared::errors

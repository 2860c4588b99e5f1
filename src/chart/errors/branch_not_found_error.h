/*
 * Gives a missing branch its own error kind, so callers can recognise it by type and a report can
 * take the advice from Hint without parsing the message.
 */
#pragma once

#include <string>

#include "shared/error/error.h"
#include "shared/report/hinted_error.h"

namespace nimbrel::chart {

// The requested branch of the chart repository does not exist.
struct BranchNotFoundError : shared::ErrorKind, shared::report::HintedError {
  std::string Branch;
  explicit BranchNotFoundError(std::string branch) : Branch(std::move(branch)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "BranchNotFoundError"; }
  [[nodiscard]] std::string_view Hint() const override {
    return "Please check if the branch name is correct or use 'main' branch";
  }
};

shared::Error NewBranchNotFoundError(const std::string& branch);

}  // namespace nimbrel::chart

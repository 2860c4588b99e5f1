/*
 * Pairs the typed BranchNotFoundError with a message that quotes the branch and repeats the advice
 * its Hint gives.
 */
#include "chart/errors/branch_not_found_error.h"

#include <fmt/format.h>

namespace nimbrel::chart {

shared::Error NewBranchNotFoundError(const std::string& branch) {
  return shared::Error::Typed(BranchNotFoundError(branch),
                              fmt::format("branch '{}' does not exist in repository. Please check if the branch "
                                          "name is correct or use 'main' branch",
                                          branch));
}

}  // namespace nimbrel::chart

#pragma once
// The scratch files of earlier runs that were killed: every kind this
// program makes, in the places it makes them.

namespace nimbrel::cmd {

// Removes what runs that are gone left in the temporary directory and in
// the working directory (shared/files/leftovers.h). Called once, before the
// command runs.
void RemoveLeftoversOfEndedRuns();

}  // namespace nimbrel::cmd

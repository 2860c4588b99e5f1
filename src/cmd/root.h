#pragma once

namespace nimbrel::cmd {

// The whole program: parses the arguments, runs one command, returns the
// process exit status.
int Main(int argc, char** argv);

}  // namespace nimbrel::cmd

#include "cmd/root.h"

namespace nimbrel::cmd {

int Main(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace nimbrel::cmd

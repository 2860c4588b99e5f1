#include "cmd/output_flag.h"

namespace nimbrel::cmd {

void AddOutputFlag(cli::FlagSet& flags, std::string& output) {
  flags.String(&output, "output", "o", kOutputTable, "Output format: table or json").OneOf({kOutputTable, kOutputJSON});
}

}  // namespace nimbrel::cmd

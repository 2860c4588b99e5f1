#include "cmd/output_flag.h"

#include "shared/ui/terminal.h"

namespace nimbrel::cmd {

void AddOutputFlag(cli::FlagSet& flags, std::string& output) {
  flags.String(&output, "output", "o", kOutputTable, "Output format: table or json").OneOf({kOutputTable, kOutputJSON});
}

bool TakeStdoutForDocument(std::string_view output) {
  if (output != kOutputJSON) return false;
  shared::ui::Terminal::Get().KeepStdoutForDocument();
  return true;
}

}  // namespace nimbrel::cmd

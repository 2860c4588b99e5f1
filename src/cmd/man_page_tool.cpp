// Build-time tool: prints nimbrel's manual page, written from the command
// tree the program itself runs (never installed).
#include <iostream>

#include "cli/man_page.h"
#include "cmd/root.h"
#include "cmd/version_info.h"

int main() {
  namespace cmd = nimbrel::cmd;
  const cmd::VersionInfo& version = cmd::kDefaultVersionInfo;
  auto root = cmd::GetRootCmd(version);
  nimbrel::cli::ManPageInfo info;
  // The commit's date ("2024-05-01T10:00:00Z"), so two builds of one commit agree.
  info.Date = version.Date.substr(0, 10);
  info.Source = "nimbrel " + version.Version;
  info.Manual = "User Commands";
  std::cout << nimbrel::cli::ManPage(*root, info);
  return std::cout.flush() ? 0 : 1;
}

#include "shared/exec/command_executor.h"

#include <cctype>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "shared/text/secrets.h"

namespace nimbrel::shared::exec {
namespace {

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where the search for the end of an address's user information stops: its
// query or fragment, or anything that cannot be part of an address in
// running text. A "/" does not stop it: a password typed unencoded may hold
// one ("https://user:abc/def@host/..."), and ending the authority at the
// first "/" would show what follows it.
bool EndsUserInfoSearch(char c) {
  switch (c) {
    case '?': case '#': case '"': case '\'': case '<': case '>': case '`':
      return true;
    default:
      return std::isspace(static_cast<unsigned char>(c)) != 0;
  }
}

class Finished final : public StartedCommand {
 public:
  explicit Finished(Execution execution) : execution_(std::move(execution)) {}
  Execution Finish() override { return std::move(execution_); }

 private:
  Execution execution_;
};

}  // namespace

std::unique_ptr<StartedCommand> FinishedCommand(Execution execution) {
  return std::make_unique<Finished>(std::move(execution));
}

std::unique_ptr<StartedCommand> CommandExecutor::Start(const Context& ctx, const ExecuteOptions& options) {
  return FinishedCommand(ExecuteWithOptions(ctx, options));
}

Error CommandFailure(std::string_view display, ErrCommandFailed kind, const Error& cause) {
  const int exit_code = kind.ExitCode;
  return Error::Typed(std::move(kind),
                      fmt::format("command failed: {} (exit code: {}): {}", display, exit_code,
                                  MaskCredentials(cause.message())),
                      cause);
}

std::string CommandResult::Output() const {
  std::string text(Stdout.view());
  if (!Stderr.empty()) text.append("\n").append(Stderr);
  return text;
}

std::string DisplayCommandLine(const std::string& command, const std::vector<std::string>& args) {
  std::string line = MaskCredentials(command);
  for (const auto& arg : args) {
    line += ' ';
    line += MaskCredentials(arg);
  }
  return line;
}

// Registered secrets go wherever they are; then everything between
// "scheme://" and the last "@" before the address's query, fragment or end
// is user information (a user name, a password or a token) and is replaced
// too, so neither half of "user:token" nor a bare token is shown, whatever
// "/" or "@" the password holds. An "@" in a path ("https://host/org/x@v1")
// is taken for the end of user information as well: the address is shown
// less readably, but a password is never shown in part.
std::string MaskCredentials(const std::string& input) {
  const std::string text = text::MaskSecrets(input);
  std::string out;
  size_t copied = 0;
  for (size_t sep = text.find("://"); sep != std::string::npos; sep = text.find("://", sep + 3)) {
    size_t scheme = sep;
    while (scheme > copied && IsSchemeChar(text[scheme - 1])) --scheme;
    if (scheme == sep || std::isalpha(static_cast<unsigned char>(text[scheme])) == 0) continue;
    const size_t authority = sep + 3;
    size_t end = authority;
    while (end < text.size() && !EndsUserInfoSearch(text[end])) ++end;
    const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at <= authority || at >= end) continue;
    out.append(text, copied, authority - copied);
    out += "***";
    copied = at;
    sep = at;
  }
  if (copied == 0) return text;
  out.append(text, copied);
  return out;
}

}  // namespace nimbrel::shared::exec

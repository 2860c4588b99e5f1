#include "cmd/output_flag.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "shared/error/ending.h"
#include "shared/json/json.h"
#include "shared/text/go_format.h"
#include "shared/ui/prompter.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

// The error a question fails with when the run's output is a document.
shared::Error Unasked(std::string_view question) {
  return shared::Error(fmt::format("cannot ask {} with --output json: nothing is asked when the output is a document",
                                   shared::text::go_quote(question)));
}

// Every question fails: what the run would have asked becomes its failure,
// reported in the ending document.
class NoQuestions final : public shared::ui::Prompter {
 public:
  shared::Result<bool> Confirm(const std::string& message, bool /*default_value*/) override {
    return shared::Fail(Unasked(message));
  }
  shared::Result<shared::ui::Selection> Select(const std::string& label, const std::vector<std::string>& /*items*/,
                                               bool /*searchable*/) override {
    return shared::Fail(Unasked(label));
  }
  shared::Result<std::string> Input(const shared::ui::InputRequest& request) override {
    return shared::Fail(Unasked(request.label));
  }
};

// One run per process, taken on the main thread before the command starts
// any other and read there again where the run ends.
struct DocumentRun {
  EndingDocument ending;
  NoQuestions no_questions;
  std::unique_ptr<shared::ui::ScopedPrompter> asking_nothing;
};

std::optional<DocumentRun>& Taken() {
  static std::optional<DocumentRun> run;
  return run;
}

}  // namespace

std::string ErrorDocument(const shared::Error& err) {
  using Json = nlohmann::ordered_json;
  const Json document{{"error", err.message()}, {"ending", shared::EndingName(shared::EndingOf(err))}};
  // A message quoting bytes that are no valid UTF-8 (a program's output) is
  // written with U+FFFD rather than failing the document.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void AddOutputFlag(cli::FlagSet& flags, std::string& output) {
  flags.String(&output, "output", "o", kOutputTable, "Output format: table or json").OneOf({kOutputTable, kOutputJSON});
}

shared::Status DocumentOnFlagError(cli::Command& cmd, const shared::Error& err) {
  TakeStdoutForDocument(cmd.Flags().GetString("output").value_or(""));
  return shared::Fail(err);
}

cli::ArgsRule DocumentOnArgsError(cli::ArgsRule rule, EndingDocument ending) {
  return [rule = std::move(rule), ending = std::move(ending)](const cli::Command& cmd,
                                                              const std::vector<std::string>& args) {
    auto accepted = rule(cmd, args);
    if (!accepted) TakeStdoutForDocument(cmd.Flags().GetString("output").value_or(""), ending);
    return accepted;
  };
}

bool TakeStdoutForDocument(std::string_view output, EndingDocument ending) {
  if (output != kOutputJSON) return false;
  auto& run = Taken();
  if (!run) {
    run.emplace();
    run->asking_nothing = std::make_unique<shared::ui::ScopedPrompter>(&run->no_questions);
  }
  run->ending = std::move(ending);
  shared::ui::Terminal::Get().KeepStdoutForDocument();
  return true;
}

void FinishDocument(const shared::Status& outcome) {
  const auto& run = Taken();
  if (outcome || !run || shared::ui::Terminal::Get().DocumentWritten()) return;
  // Nobody reads a closed output.
  if (shared::EndingOf(outcome.error()) == shared::Ending::kOutputClosed) return;
  shared::ui::Terminal::Get().WriteDocument(run->ending(outcome.error()));
}

}  // namespace nimbrel::cmd

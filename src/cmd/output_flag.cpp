/*
 * Keeps a run that asked for JSON to one document on standard output, even when it fails early.
 * TakeStdoutForDocument is the switch: it stores the ending document in the run's DocumentRun,
 * makes questions fail and reserves the output. A command calls it as it starts, and the flag and
 * argument hooks call it when the command line is refused. FinishDocument comes last and writes
 * the stored ending only if the run failed without writing its answer.
 */
#include "cmd/output_flag.h"

#include <memory>

#include <fmt/format.h>

#include "cmd/run_context.h"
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

}  // namespace

class DocumentRun {
 public:
  // Can be called more than once: the latest ending wins, while the prompter that refuses
  // questions is installed only the first time.
  void Take(EndingDocument ending) {
    ending_ = std::move(ending);
    if (!asking_nothing_) asking_nothing_ = std::make_unique<shared::ui::ScopedPrompter>(&no_questions_);
  }
  void Finish(const shared::Status& outcome) const {
    // Nothing to add after a success, when no document was asked for (`ending_` is still empty),
    // or when a document is already out: a second one would break a reader that parses one.
    if (outcome || !ending_ || shared::ui::Terminal::Get().DocumentWritten()) return;
    // Nobody reads a closed output.
    if (shared::EndingOf(outcome.error()) == shared::Ending::kOutputClosed) return;
    shared::ui::Terminal::Get().WriteDocument(ending_(outcome.error()));
  }

 private:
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

  EndingDocument ending_;
  NoQuestions no_questions_;
  // Declared after `no_questions_`, which it points to, so that it is destroyed first.
  std::unique_ptr<shared::ui::ScopedPrompter> asking_nothing_;
};

std::string ErrorDocument(const shared::Error& err) {
  using Json = nlohmann::ordered_json;
  // The ordered type keeps `error` ahead of `ending`; the library's default type would sort the
  // keys.
  const Json document{{"error", err.message()}, {"ending", shared::EndingName(shared::EndingOf(err))}};
  // A message quoting bytes that are no valid UTF-8 (a program's output) is
  // written with U+FFFD rather than failing the document.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void AddOutputFlag(cli::FlagSet& flags, std::string& output) {
  flags.String(&output, "output", "o", kOutputTable, "Output format: table or json").OneOf({kOutputTable, kOutputJSON});
}

cli::FlagErrorHook DocumentOnFlagError(EndingDocument ending) {
  return [ending = std::move(ending)](cli::Command& cmd, const shared::Error& err) -> shared::Status {
    TakeStdoutForDocument(cmd, cmd.Flags().GetString("output").value_or(""), ending);
    return shared::Fail(err);
  };
}

cli::ArgsRule DocumentOnArgsError(cli::ArgsRule rule, EndingDocument ending) {
  return [rule = std::move(rule), ending = std::move(ending)](const cli::Command& cmd,
                                                              const std::vector<std::string>& args) {
    auto accepted = rule(cmd, args);
    if (!accepted) TakeStdoutForDocument(cmd, cmd.Flags().GetString("output").value_or(""), ending);
    return accepted;
  };
}

bool TakeStdoutForDocument(const cli::Command& cmd, std::string_view output, EndingDocument ending) {
  if (output != kOutputJSON) return false;
  // Without a DocumentRun in the context, standard output is still reserved, but no ending is
  // stored and no refusing prompter is installed.
  if (const auto& run = GetRunContext(cmd).document) run->Take(std::move(ending));
  shared::ui::Terminal::Get().KeepStdoutForDocument();
  return true;
}

// The header only declares the class; make_shared records here how to destroy it, so other files
// can hold and release the pointer.
std::shared_ptr<DocumentRun> NewDocumentRun() { return std::make_shared<DocumentRun>(); }

void FinishDocument(DocumentRun& run, const shared::Status& outcome) { run.Finish(outcome); }

}  // namespace nimbrel::cmd

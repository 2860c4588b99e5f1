#pragma once
// -o/--output of the commands that can print a machine-readable document:
// "table" (the default, the terminal form) or "json" (one JSON document on
// standard output and nothing else).
//
// A run that asked for the document prints exactly one, however it ends: its
// answer, or, when it ends without one (a refused flag, a failure before the
// answer, an interruption), the command's ending document. It asks nothing
// either: a script reads the document, nobody is there to answer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/flag_set.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

inline constexpr const char* kOutputTable = "table";
inline constexpr const char* kOutputJSON = "json";

// The document a command prints when a run that asked for one ends without
// its answer; it receives the error the run ends with.
using EndingDocument = std::function<std::string(const shared::Error& err)>;

// {"error": "<what went wrong>", "ending": "failed"}, with a final newline;
// "ending" is the run's ending as shared::EndingName says it ("failed",
// "interrupted", "declined", "deadline", "time-limit").
std::string ErrorDocument(const shared::Error& err);

// Binds -o/--output to `output`, refusing any other value (completion
// offers the two).
void AddOutputFlag(cli::FlagSet& flags, std::string& output);

// A flag-error hook: a command line that asks for JSON anywhere still ends
// with `ending`'s document though a flag was refused.
cli::FlagErrorHook DocumentOnFlagError(EndingDocument ending = ErrorDocument);

// `rule`, except that when it refuses the arguments of a command line that
// asks for JSON, the run still ends with `ending`'s document.
cli::ArgsRule DocumentOnArgsError(cli::ArgsRule rule, EndingDocument ending = ErrorDocument);

// Whether `output` asks for the JSON document. When it does, standard
// output is kept for the document alone: everything else the run says
// (progress, warnings, the error report) goes to standard error, every
// question of the run fails instead of being asked, and `ending` becomes the
// document FinishDocument writes if the run ends without one.
bool TakeStdoutForDocument(const cli::Command& cmd, std::string_view output, EndingDocument ending = ErrorDocument);

// What a run that took standard output for a document keeps until it ends:
// the ending document and the prompter that asks nothing. It lives in the
// run context, so that it ends with the run.
class DocumentRun;
std::shared_ptr<DocumentRun> NewDocumentRun();

// Where the run ends, once: a failed run that took standard output for a
// document and wrote none writes its ending document now.
void FinishDocument(DocumentRun& run, const shared::Status& outcome);

}  // namespace nimbrel::cmd

/*
 * Turns command lines into bundle entries. Query describes a run and its limits, RunProgramEntries
 * starts the runs and collects them in order, and EntryOf converts each outcome, good or bad, into
 * an entry with masked text.
 */
#include "bundle/program_entries.h"

#include <deque>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "shared/text/strings.h"

namespace nimbrel::bundle {
namespace {

using shared::exec::ErrCommandFailed;

// The first line of a failure's text: enough for the index, whose lines
// stay one line each.
std::string FirstLine(std::string_view text) {
  // Without a newline, find gives npos and substr keeps the whole text.
  return std::string(shared::text::TrimSpace(text.substr(0, text.find('\n'))));
}

Entry EntryOf(const ProgramEntry& program, const shared::exec::Execution& run) {
  Entry entry;
  entry.path = program.path;
  entry.source = shared::exec::DisplayCommandLine(program.options.Command, program.options.Args);
  entry.took = run.result.Duration;
  entry.content = shared::exec::MaskCredentials(run.result.Output());
  // Path, output and duration are filled in by now, so a failed run keeps whatever it printed.
  if (run.ok()) return entry;
  const shared::Error& err = run.status.error();
  // Reaching the output limit is treated as a cut, not a failure: the status stays "ok" and the
  // kept output is used.
  if (const auto* failed = shared::as<ErrCommandFailed>(err);
      failed != nullptr && failed->How == ErrCommandFailed::Ending::kOutputLimit) {
    entry.cut = fmt::format("cut at {} MiB", kEntryLimit >> 20);
    return entry;
  }
  // The command line is in the index already: a failed run says how it
  // ended ("exit status 1", a start failure), one that did not answer says so.
  const shared::Error* how = shared::kind_of<ErrCommandFailed>(err) != nullptr ? err.cause() : nullptr;
  entry.status = shared::exec::MaskCredentials(FirstLine((how != nullptr ? *how : err).message()));
  return entry;
}

}  // namespace

ProgramEntry Query(std::string path, std::string program, std::vector<std::string> args) {
  ProgramEntry entry{std::move(path),
                     shared::exec::QueryOptions(std::move(program), std::move(args), shared::exec::TimeLimit::kCluster)};
  entry.options.OutputLimit = kEntryLimit;
  entry.options.KeepOutputHead = true;
  return entry;
}

shared::Result<std::vector<Entry>> RunProgramEntries(const shared::Context& ctx,
                                                     shared::exec::CommandExecutor& executor,
                                                     const std::vector<ProgramEntry>& programs,
                                                     const Progress& progress) {
  std::vector<Entry> entries;
  entries.reserve(programs.size());
  std::deque<std::unique_ptr<shared::exec::StartedCommand>> running;
  size_t next = 0;
  while (entries.size() < programs.size()) {
    // Tops the window up to kSideBySide. With 20 programs, eight start at once and the ninth
    // starts when the first has been finished.
    while (next < programs.size() && running.size() < kSideBySide) {
      running.push_back(executor.Start(ctx, programs[next].options));
      ++next;
    }
    // Waits for the oldest run even if a later one is done already; that keeps entries and
    // progress in the order given.
    const shared::exec::Execution run = running.front()->Finish();
    running.pop_front();
    // Checked before the entry is made, so a run stopped by the end of the context is not recorded
    // as a program's failure.
    if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
    // Runs start and finish in list order, so the number of entries so far is the index of the
    // program just finished.
    entries.push_back(EntryOf(programs[entries.size()], run));
    if (progress) progress(entries.back());
  }
  return entries;
}

}  // namespace nimbrel::bundle

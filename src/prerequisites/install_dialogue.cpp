/*
 * Takes a tool group from probing to installation. CheckAndInstall probes the rows, stops if a
 * probe gave no verdict, and hands the missing rows to OfferInstallation, which asks the user or
 * goes ahead unasked and then calls installAll. An installer's word is not taken as proof:
 * installAll probes the tools again before it returns success. Missing tools travel as pointers
 * into the group's Requirements, so the group must outlive them and that vector must not change in
 * the meantime.
 */
#include "prerequisites/install_dialogue.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "prerequisites/readiness.h"
#include "prerequisites/tool_installer.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"

namespace nimbrel::prerequisites {
namespace {

using shared::Fail;
using shared::Status;
namespace ui = shared::ui;
using Rows = std::vector<const Requirement*>;

std::string Names(const Rows& rows) {
  std::vector<std::string_view> names;
  for (const Requirement* row : rows) names.push_back(row->Name);
  return fmt::format("{}", fmt::join(names, ", "));
}

// The texts are formats known only at run time, so the compiler cannot check them: a text with
// more placeholders than arguments makes fmt throw when it is printed.
template <typename... Args>
void Say(void (*print)(std::string_view), std::string_view text, Args&&... args) {
  if (!text.empty()) print(fmt::format(fmt::runtime(text), std::forward<Args>(args)...));
}

// "tool: how" split at the first ": ", the tool in cyan.
std::vector<std::string> SplitInstruction(const std::string& help) {
  // "kubectl: Download" splits at index 7 into "kubectl" and, from index 9, "Download". The space
  // is part of the separator, so the colon in a web address does not split. Help without a
  // separator keeps its whole text and leaves the tool cell empty.
  const auto colon = help.find(": ");
  if (colon == std::string::npos) return {"", help};
  return {ui::Cyan(help.substr(0, colon)), help.substr(colon + 2)};
}

// With kEveryRequirement the table also lists tools that are already installed, and `missing` is
// not consulted.
void showManualInstructions(const ToolGroup& group, const Rows& missing) {
  ui::Println();
  ui::Info("Installation skipped. Here are manual installation instructions:");
  ui::TableRows table{{"Tool", "Installation Instructions"}};
  if (group.Instructions == InstructionRows::kEveryRequirement) {
    for (const Requirement& row : group.Requirements) table.push_back(SplitInstruction(row.InstallHelp));
  } else {
    for (const Requirement* row : missing) table.push_back({ui::Cyan(row->Name), row->InstallHelp});
  }
  ui::PrintTable(table, /*has_header=*/true);
}

// The command ends with status 1 after the instructions; `why` is the
// user's "no" (declined) or that nothing could install them (a failure).
Status endWithInstructions(const ToolGroup& group, const Rows& missing, shared::Error why) {
  showManualInstructions(group, missing);
  return Fail(shared::Reported(1, std::move(why)));
}

// The tools again, side by side: those still not installed.
Rows stillMissing(const ToolEnvironment& env, const Rows& tools) {
  // ProbeAll takes rows by value, not pointers, so the rows are copied for it. The result must
  // point to the caller's rows through `tools`, since these copies end with the function.
  std::vector<Requirement> rows;
  for (const Requirement* tool : tools) rows.push_back(*tool);
  const auto results = ProbeAll(env, rows);
  Rows missing;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (!IsInstalled(rows[i], results[i])) missing.push_back(tools[i]);
  }
  return missing;
}

Status installAll(const ToolEnvironment& env, const ToolGroup& group, const Rows& tools, bool non_interactive) {
  const DialogueTexts& texts = group.Texts;
  // An interactive run stops at its first failed tool whatever the group says.
  const bool skip_failures = non_interactive && group.SkipFailuresUnattended;
  Say(ui::Info, texts.Starting, tools.size(), Names(tools));
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const Requirement& tool = *tools[i];
    ui::Spinner spinner(fmt::format("[{}/{}] Installing {}...", i + 1, tools.size(), tool.Name));
    auto installed = InstallTool(env, tool, non_interactive);
    if (installed) {
      spinner.Success(fmt::format("{} installed successfully", tool.Name));
      continue;
    }
    // Tested before skip_failures, or an interruption would be shown as a skipped tool and the
    // loop would start the next installation.
    if (shared::IsCancellation(installed.error())) {
      spinner.Stop();
      return installed;
    }
    // Only the printed text is cleaned; the failure returned below wraps the original error, so
    // its type is still there for the caller.
    const std::string cause = shared::text::ForTerminal(installed.error().message());
    if (skip_failures) {
      spinner.Warning(fmt::format("Skipped {}: {}", tool.Name, cause));
      continue;
    }
    spinner.Fail(fmt::format("Failed to install {}: {}", tool.Name, cause));
    Say(ui::Info, texts.ManualAfterFailure, tool.Name, tool.InstallHelp);
    return Fail(shared::Wrap(fmt::format("failed to install {}", tool.Name), installed.error()));
  }

  // Covers all the tools, including those skipped above, so a skipped tool that is still absent is
  // found here.
  const Rows missing = stillMissing(env, tools);
  if (missing.empty()) {
    Say(ui::Success, texts.AllInstalled);
    return shared::Ok();
  }
  Say(ui::Warning, texts.StillMissing, Names(missing));
  // Asking for the non-interactive mode is right because the answer counts only together with
  // skip_failures, which implies it. One missing row with NeededUnattended set is enough to fail,
  // even if the others could be done without.
  const bool none_needed = std::none_of(
      missing.begin(), missing.end(), [](const Requirement* row) { return NeededIn(*row, /*non_interactive=*/true); });
  if (skip_failures && none_needed) {
    ui::Info("Continuing with available tools (non-interactive mode)...");
    return shared::Ok();
  }
  return Fail(fmt::format(fmt::runtime(texts.StillMissingError), Names(missing)));
}

}  // namespace

shared::Result<std::vector<ProbeResult>> CheckTools(const ToolEnvironment& env, const ToolGroup& group) {
  auto results = ProbeAll(env, group.Requirements);
  const bool all_passed =
      std::all_of(results.begin(), results.end(), [](const ProbeResult& result) { return result.Passed; });
  // A probe cut short by the ending context would look like a missing tool and lead to an offer to
  // install it. If every probe passed before the context ended, the results still stand.
  if (!all_passed && env.ctx.done()) return Fail(shared::EndOf(env.ctx));
  return results;
}

// `results` must come from this same group: entries are paired with requirements by index, without
// a check of the sizes.
std::vector<const Requirement*> MissingTools(const ToolGroup& group, const std::vector<ProbeResult>& results) {
  Rows missing;
  for (std::size_t i = 0; i < group.Requirements.size(); ++i) {
    if (StateOf(group.Requirements[i], results[i]) == ToolState::kMissing) missing.push_back(&group.Requirements[i]);
  }
  return missing;
}

Status OfferInstallation(const ToolEnvironment& env, const ToolGroup& group, const Rows& missing,
                         bool non_interactive) {
  if (missing.empty()) return shared::Ok();
  const std::string names = Names(missing);
  Say(ui::Warning, group.Texts.Missing, names);
  if (non_interactive) {
    ui::Info("Auto-installing prerequisites (non-interactive mode)...");
  } else {
    // Nobody to answer, or nothing that could install them all: asking
    // would only lead to a refusal. Say how to install them instead.
    const bool installable =
        std::all_of(missing.begin(), missing.end(), [&env](const Requirement* row) { return CanInstall(env, *row); });
    // One tool that cannot be installed is enough to skip the question: with three missing and two
    // installable, none is installed and the instructions are shown.
    if (!env.interactive || !installable) {
      return endWithInstructions(group, missing, shared::Error(fmt::format("missing prerequisites: {}", names)));
    }
    auto confirmed = Ask("Would you like me to install them automatically?", "failed to get user confirmation");
    if (!confirmed) return Fail(confirmed.error());
    if (!*confirmed) {
      return endWithInstructions(group, missing, shared::Declined(fmt::format("installation of {} declined", names)));
    }
  }

  auto installed = installAll(env, group, missing, non_interactive);
  // Success, an interactive failure and a cancellation go back unchanged. What remains is an
  // unattended installation that failed, which may still be good enough to go on with.
  if (installed || !non_interactive || shared::IsCancellation(installed.error())) return installed;
  Say(ui::Warning, group.Texts.UnattendedFailure, shared::text::ForTerminal(installed.error().message()));
  // Going on without a tool the run needs would only fail a later step,
  // and blame it.
  Rows needed;
  // installAll may have stopped at its first failure, leaving later tools untried. If tool one of
  // two fails and only tool two is needed, tool two is probed here and, still missing, ends the
  // run. With no needed tool among them, nothing is probed and the run goes on.
  std::copy_if(missing.begin(), missing.end(), std::back_inserter(needed),
               [](const Requirement* row) { return NeededIn(*row, /*non_interactive=*/true); });
  if (const Rows still = stillMissing(env, needed); !still.empty()) {
    return Fail(fmt::format("missing prerequisites: {}", Names(still)));
  }
  ui::Info("Continuing anyway (non-interactive mode)...");
  return shared::Ok();
}

Status CheckAndInstall(const ToolEnvironment& env, const ToolGroup& group, bool non_interactive) {
  auto results = CheckTools(env, group);
  if (!results) return Fail(results.error());
  // Must come before MissingTools, which picks only kMissing rows: a tool whose probe had a
  // trouble would drop out there and the run would go on as if it were usable. A stopped daemon is
  // neither troubled nor missing, so it passes through here without a failure.
  if (auto answered = RefuseTroubled(group.Requirements, *results); !answered) return answered;
  return OfferInstallation(env, group, MissingTools(group, *results), non_interactive);
}

shared::Result<bool> Ask(const std::string& question, std::string_view failure_context) {
  auto answer = ui::ConfirmActionInteractive(question, true);
  if (answer || shared::IsInterrupted(answer.error())) return answer;
  return Fail(shared::Wrap(failure_context, answer.error()));
}

}  // namespace nimbrel::prerequisites

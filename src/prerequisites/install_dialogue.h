#pragma once
// The dialogue every command group runs before its work: check the tools,
// name the missing ones, offer to install them (or install them unasked in
// non-interactive mode), and show the manual instructions when the offer is
// declined or cannot be made.
//
// Outcomes are typed and passed up unprinted:
// - declined: the instructions, then shared::Reported(1, shared::Declined(...));
// - no way to ask (nothing here could install every missing tool, or nobody
//   can answer): the instructions, then shared::Reported(1, <failure>);
// - Ctrl+C at the question: the prompt's interruption, untouched;
// - an interrupted check or installation: the interruption, untouched;
// - a probe that did not answer or could not start: a failure naming it
//   (CheckAndInstall), before any installation.
// Non-interactive mode fails only for a tool it needs (NeededIn) that is
// still missing after its installation attempt.

#include <string>
#include <string_view>
#include <vector>

#include "prerequisites/probe.h"
#include "prerequisites/requirement.h"
#include "prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

// Probes the group's tools side by side. Fails with an interruption when a
// check failed because the user ended it: such a check says nothing.
shared::Result<std::vector<ProbeResult>> CheckTools(const ToolEnvironment& env, const ToolGroup& group);

// The rows whose tools are missing (not merely stopped), in order.
std::vector<const Requirement*> MissingTools(const ToolGroup& group, const std::vector<ProbeResult>& results);

// Nothing missing: success, silently. Otherwise the dialogue above.
shared::Status OfferInstallation(const ToolEnvironment& env, const ToolGroup& group,
                                 const std::vector<const Requirement*>& missing, bool non_interactive);

// CheckTools, then OfferInstallation for what is missing.
shared::Status CheckAndInstall(const ToolEnvironment& env, const ToolGroup& group, bool non_interactive);

// A yes/no question with yes as the default. Ctrl+C comes back as the
// prompt returned it (an interruption); any other failure is wrapped in
// `failure_context`.
shared::Result<bool> Ask(const std::string& question, std::string_view failure_context);

}  // namespace nimbrel::prerequisites

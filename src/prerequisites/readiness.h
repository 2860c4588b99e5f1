#pragma once
// The one decision of what stops a command, asked by the commands after
// their dialogue and by the doctor before any: so "doctor says ready" and
// "the command gets past its checks" cannot disagree.

#include <vector>

#include "prerequisites/probe.h"
#include "prerequisites/requirement.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

// Whether a command of this mode needs the row's tool.
bool NeededIn(const Requirement& row, bool non_interactive);

// Whether the tool, as its probe found it, stops a command of this mode: a
// probe that did not answer or could not be started always does (no
// installation or start mends that); a tool the mode needs that is missing
// or whose daemon is not running does.
bool Blocks(const Requirement& row, const ProbeResult& result, bool non_interactive);

// The rows whose probes said nothing about the tool (no answer, could not
// be started) as one failure naming each ("docker ps did not answer within
// 30s"); success when there are none. Unprinted: the caller reports it.
shared::Status RefuseTroubled(const std::vector<Requirement>& rows, const std::vector<ProbeResult>& results);

}  // namespace nimbrel::prerequisites

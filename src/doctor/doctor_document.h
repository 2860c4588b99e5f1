#pragma once
// The report as `nimbrel doctor -o json` prints it, for other programs to
// read. The keys are a promise to those programs (the README's
// "Machine-readable output"): add, never rename.

#include <string>
#include <string_view>

#include "doctor/doctor_report.h"

namespace nimbrel::doctor {

// One JSON object, ending with a newline.
std::string DoctorDocument(const DoctorReport& report);

// "ok", "warning", "problem", "skipped": also the table's words.
std::string_view StatusWord(CheckStatus status);
// "usable", "missing", "not running", "no answer", "cannot run".
std::string_view StateWord(prerequisites::ToolState state);

}  // namespace nimbrel::doctor

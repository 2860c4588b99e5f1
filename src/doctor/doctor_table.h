#pragma once
// The report on the terminal: the tools, the groups, the checks and the
// clusters as tables, then each problem with its fix, then one line that
// says whether `bootstrap` can run.

#include "doctor/doctor_report.h"

namespace nimbrel::doctor {

void ShowDoctorReport(const DoctorReport& report);

}  // namespace nimbrel::doctor

// SPDX-License-Identifier: GPL-3.0-or-later
// What the doctor's rules look at, gathered from the host: one reading of the state file, the
// recent event log, the job logs, the disk and the preference files. Shared by --doctor,
// --metrics and the monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/findings.h"
#include "core/workunit.h"
#include "read/datadir.h"

namespace tovrik {

// The findings of one reading already in list: the recent event log (from log_source: "auto",
// "file" or "journal" of unit), the job logs, the disk and the preference files are read here.
std::vector<Finding> readFindings(const DataPaths& paths, const WorkunitList& list,
                                  const std::string& log_source, const std::string& unit,
                                  int64_t now);

}  // namespace tovrik

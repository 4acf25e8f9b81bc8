// SPDX-License-Identifier: GPL-3.0-or-later
// The host view (--host): the machine, what BOINC may use of it, and the disk as the Manager's
// Disk tab splits it, then each project's share of it.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/task.h"
#include "read/disk_usage.h"

namespace tovrik {

// The lines of the view as label and value, in order; an empty label starts a section named
// by the value. The monitor shows the same lines.
std::vector<std::pair<std::string, std::string>> hostLines(const TaskModel& model,
                                                           const DiskReport& disk);
// The lines of the view as they are printed: labels aligned, a blank line before each section.
std::vector<std::string> hostText(const TaskModel& model, const DiskReport& disk);
void printHostView(std::ostream& out, const TaskModel& model, const DiskReport& disk);

// The session's uptime: from the client's start while it runs, else as the file last said.
double uptimeOf(const TaskModel& model);

}  // namespace tovrik

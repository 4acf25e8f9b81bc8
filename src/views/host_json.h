// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the project, transfer and host views as JSON documents (--json with
// --projects, --transfers or --host). Times are Unix seconds, null when the file has none.
#pragma once

#include <iosfwd>

#include "core/task.h"
#include "read/disk_usage.h"

namespace tovrik {

void printProjectsJson(std::ostream& out, const TaskModel& model);
void printTransfersJson(std::ostream& out, const TaskModel& model);
void printHostJson(std::ostream& out, const TaskModel& model, const DiskReport& disk);

}  // namespace tovrik

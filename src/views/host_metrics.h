// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics of the projects, transfers and disk. Cardinality stays bounded: series are per
// project, per direction and state, never per file.
#pragma once

#include <iosfwd>
#include <optional>

#include "core/task.h"
#include "core/task_query.h"
#include "read/disk_usage.h"

namespace tovrik {

// Per project (the query's project keeps them as it keeps tasks): credit, share, suspended,
// no new tasks, consecutive scheduler failures, deferral while the client runs, last
// successful contact; transfers by project, direction and state, and the age of the oldest
// pending one by direction; with a disk report, bytes used per project and by BOINC itself,
// and those allowed to BOINC.
void printHostMetrics(std::ostream& out, const TaskModel& model, const TaskQuery& query,
                      const DiskReport* disk);

}  // namespace tovrik

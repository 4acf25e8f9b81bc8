// SPDX-License-Identifier: GPL-3.0-or-later
// The report as one JSON document, for scripts: the same workunits, the summary counts and
// whether the client is running.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/task.h"
#include "core/task_query.h"
#include "core/workunit.h"

namespace tovrik {

// What a record's state means: "in progress" for a task in progress, else the meaning of the
// state file's code ("new", "downloading", "ready", "compute error", "uploading", "uploaded",
// "aborted", "upload failed"), or "unknown" for any other code.
const char* stateName(const wu& record);

// Writes the workunits the query keeps (the report's: every one, or only those in progress)
// with the summary counts, the status counts and the client's facts as one JSON document and a
// newline. The counts are of every task of the query's project. The model's present second is
// the base of the estimated completion times. Unknown values are null; texts that are not UTF-8
// have their bad bytes replaced by U+FFFD, so the document is always valid.
void printJson(std::ostream& out, const TaskModel& model, const TaskQuery& query);

}  // namespace tovrik

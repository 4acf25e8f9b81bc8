// SPDX-License-Identifier: GPL-3.0-or-later
// The printed task table (-t): a header line and one line per task, then with -s the counts.
#pragma once

#include <iosfwd>
#include <string>

#include "core/task.h"
#include "core/task_query.h"
#include "views/terminal.h"

namespace tovrik {

// Prints the tasks the query keeps. On a terminal (traits.width set) lines fit its width;
// with colour a late deadline is red, else it is marked with "!". summary adds the counts by
// status and by project, the tasks that will miss their deadline, the running CPU and GPU tasks
// and the work queued.
void printTaskTable(std::ostream& out, const TaskModel& model, const TaskQuery& query, bool summary,
                    const TerminalTraits& traits);

}  // namespace tovrik

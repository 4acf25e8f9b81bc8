// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer table (--transfers): one line per file being sent or fetched, with its progress,
// retries and the Manager's status words. Its rows are the monitor's too.
#pragma once

#include <iosfwd>

#include "core/task.h"
#include "views/grid.h"
#include "views/terminal.h"

namespace tovrik {

// The transfers as a grid: Project, File, Direction, Progress, Size, Elapsed, Retries and
// Status, a row a transfer keyed by its file's name, with its details.
Grid transferGrid(const TaskModel& model);

// Prints the table fitted to the terminal's width (all of it when piped), or one line saying
// that there are none; summary adds the counts by direction and state.
void printTransferTable(std::ostream& out, const TaskModel& model, bool summary,
                        const TerminalTraits& traits);

}  // namespace tovrik

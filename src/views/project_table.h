// SPDX-License-Identifier: GPL-3.0-or-later
// The project table (--projects): one line per attached project with its account, credit,
// share, tasks and the Manager's status words. Its rows are the monitor's too.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/task.h"
#include "views/grid.h"
#include "views/terminal.h"

namespace tovrik {

// What one project has of the model's tasks.
struct ProjectTasks {
    int total = 0;
    int running = 0;
    std::array<int, static_cast<size_t>(TaskStatus::kUnknown) + 1> by_status{};
};

// The tasks of each of the list's projects, by project index.
std::vector<ProjectTasks> tasksByProject(const TaskModel& model);
// The sum of all attached projects' resource shares, suspended ones included.
double totalShare(const WorkunitList& list);

// The projects as a grid: Project, Account, Team, Credit, Average, Share, Tasks and Status, a
// row a project keyed by its URL, with its details. short_share gives the share as its
// percentage alone ("66.67%").
Grid projectGrid(const TaskModel& model, bool short_share);

// The grid for a line of that width: the share as its percentage alone when the whole table
// would not fit.
Grid projectGridFor(const TaskModel& model, std::optional<size_t> width);

// Prints the table fitted to the terminal's width (all of it when piped); summary adds the
// totals of credit and tasks.
void printProjectTable(std::ostream& out, const TaskModel& model, bool summary,
                       const TerminalTraits& traits);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The project table (--projects): one line per attached project with its account, credit,
// share, tasks and the Manager's status words. Its rows are the monitor's too.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/task.h"
#include "views/task_table.h"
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

// The header words: Project, Account, Team, Credit, Average, Share, Tasks, Status.
const Cells& projectHeaderCells();
// The cells of a project. short_share gives the share as its percentage alone ("66.67%").
Cells projectCells(const TaskModel& model, size_t project, const ProjectTasks& tasks,
                   bool short_share);

// Prints the table fitted to the terminal's width (all of it when piped); summary adds the
// totals of credit and tasks.
void printProjectTable(std::ostream& out, const TaskModel& model, bool summary,
                       const TerminalTraits& traits);

// Fits rows of any table with eight columns under its header words; columns wider than
// their share of a narrow line are narrowed first (the narrowest set of the list), then the
// task table's narrowing applies.
Widths fitRows(const Cells& header, const std::vector<Cells>& rows, std::optional<size_t> width,
               std::initializer_list<size_t> narrow_first);

}  // namespace tovrik

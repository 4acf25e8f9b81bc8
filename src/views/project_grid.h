// SPDX-License-Identifier: GPL-3.0-or-later
// The projects as a grid: one row a project, with its tasks and its status.
#pragma once

#include "core/task.h"
#include "views/grid.h"

namespace tovrik {

// Project, Tasks, Running, Status (the client's own words for the project's flags), URL; the
// details give every fact. The rows keep the state file's order; a row's key is its URL.
Grid projectGrid(const TaskModel& model);

}  // namespace tovrik

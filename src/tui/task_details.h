// SPDX-License-Identifier: GPL-3.0-or-later
// A task's details in the table monitor: every fact of it, one labelled line each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/painted_row.h"

namespace tovrik {

// The classic monitor's nine lines, then what the task views add; with colour, a completion
// after the report deadline stands out.
// extra lines (the doctor's findings of the task) follow them.
std::vector<Segment> detailLines(const TaskModel& model, const Task& task, bool colour,
                                 const std::vector<std::string>& extra = {});

// The first of lines that the screen shows when the view asks to start at details_top: as far
// down as the last line lets it.
size_t detailsFirst(size_t details_top, size_t lines, ScreenSize size);

}  // namespace tovrik

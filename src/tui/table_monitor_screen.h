// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor's screen: its rows from the top, as painted texts. Nothing here uses
// curses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/painted_row.h"
#include "tui/table_monitor_state.h"

namespace tovrik {

// What the title row tells besides the state's sort and filter.
struct MonitorFacts {
    std::string directory;
    int64_t read_time = 0;  // when the state file was last read
    bool colour = false;    // paint by status; without it every task row is plain
};

// The rows of the screen from the top, none wider than the screen.
std::vector<PaintedRow> monitorScreen(const TaskModel& model, const TableState& state,
                                      const TableFrame& frame, const MonitorFacts& facts,
                                      ScreenSize size);

}  // namespace tovrik

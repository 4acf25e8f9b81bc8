// SPDX-License-Identifier: GPL-3.0-or-later
// The Host tab of the table monitor: the lines of --host, scrolled. Nothing here uses curses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/keys.h"
#include "tui/painted_row.h"
#include "tui/table_monitor_screen.h"

namespace tovrik {

struct HostTabState {
    MonitorView view = MonitorView::kTable;  // the lines, or the keys
    size_t top = 0;                          // the first line on the screen
};

// Scrolls the lines or shows the keys as the key asks.
KeyAction applyHostKey(HostTabState& state, KeyPress key, size_t lines, ScreenSize size);

// The rows of the screen from the top: the title, the lines from the first shown, the keys.
std::vector<PaintedRow> hostScreen(const std::vector<std::string>& lines, const HostTabState& state,
                                   const TaskModel& model, const MonitorFacts& facts,
                                   ScreenSize size);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// A tab of the table monitor that shows lines of text (the host, the event log, the credit),
// scrolled, optionally following its end as lines come, with a text kept by /. Nothing here
// uses curses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/keys.h"
#include "tui/painted_row.h"
#include "tui/table_monitor_screen.h"

namespace tovrik {

struct LinesTabState {
    MonitorView view = MonitorView::kTable;  // the lines, or the keys
    size_t top = 0;                          // the first line on the screen
    bool follow = false;                     // the screen keeps the last lines, as new ones come
    std::string text;                        // the text of /: the tab keeps what holds it
    bool editing = false;
};

// What a lines tab shows: its lines, the title's words for its view, its keys row, and the
// line that stands alone when there are none.
struct LinesTab {
    MonitorTab tab = MonitorTab::kHost;
    std::vector<std::string> lines;
    std::string view;
    std::string keys;
    std::string empty;
};

// Scrolls the lines, types the text of /, or shows the keys, as the key asks; End follows the
// end again, a move up stops following. kReselect when the text changed.
KeyAction applyLinesKey(LinesTabState& state, KeyPress key, size_t lines, ScreenSize size);

// The rows of the screen from the top: the title, the lines from the first shown, the keys.
std::vector<PaintedRow> linesTabScreen(const LinesTab& tab, const LinesTabState& state,
                                       const TaskModel& model, const MonitorFacts& facts,
                                       ScreenSize size);

}  // namespace tovrik

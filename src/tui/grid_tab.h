// SPDX-License-Identifier: GPL-3.0-or-later
// A tab of the table monitor that lists the rows of a grid (projects, transfers, ...): the
// selection, the sort by a column, the text of /, the details of a row, and its screen.
// Nothing here uses curses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/keys.h"
#include "tui/painted_row.h"
#include "tui/table_monitor_screen.h"
#include "views/grid.h"

namespace tovrik {

// What the user has chosen in a grid tab, kept across passes.
struct GridTabState {
    MonitorView view = MonitorView::kTable;
    std::optional<size_t> sort;  // the column sorted by; empty: the rows' own order
    bool reverse = false;
    std::string text;  // the text of /: rows holding it are kept
    bool editing = false;
    std::string selected;  // the selected row's key
    size_t selected_row = 0;
    size_t top = 0;
    size_t details_top = 0;
};

// What a grid tab shows of one grid: the grid, the rows kept in their order, and what the
// rows above the list say.
struct GridTab {
    MonitorTab tab = MonitorTab::kProjects;
    Grid grid;
    std::string summary;  // the row below the title: counts
    std::string empty;    // the list's only row when the grid has none
    std::vector<size_t> shown;
};

// The rows the state keeps, in its order.
void selectGridRows(GridTab& tab, const GridTabState& state);

// Puts the selection on a shown row, the one selected before when it is still there, else the
// one now on its row, and scrolls so that it is on the screen.
void settleGridSelection(GridTabState& state, const GridTab& tab, ScreenSize size);

// Changes the state as the key asks; kReselect when the rows must be selected again.
KeyAction applyGridKey(GridTabState& state, KeyPress key, const GridTab& tab, ScreenSize size);

// The rows of the screen from the top, none wider than the screen.
std::vector<PaintedRow> gridScreen(const GridTab& tab, const GridTabState& state,
                                   const TaskModel& model, const MonitorFacts& facts,
                                   ScreenSize size);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// What the table monitor (-w -t) shows and how its keys change it: the selection, the scrolling,
// the sort and the filters. Nothing here uses curses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"
#include "core/task_query.h"
#include "tui/keys.h"
#include "tui/painted_row.h"
#include "views/task_table.h"

namespace tovrik {

// Which tasks the table keeps besides the text filter; f steps through them in this order.
enum class TaskFilter { kAll, kInProgress, kNotFinished };

// "all", "in progress", "not finished".
const char* filterName(TaskFilter filter);

// What the user has chosen, kept across passes and readings of the state file.
struct TableState {
    TaskQuery query;  // --project, the text of /, the sort key and its direction
    TaskFilter filter = TaskFilter::kAll;
    MonitorView view = MonitorView::kTable;
    bool editing = false;     // the text of / is being typed
    std::string selected;     // the selected task's result name; empty before the first look
    size_t selected_row = 0;  // its row at the last look: a task that leaves hands it on there
    size_t top = 0;           // the row of the list at the top of the screen
    size_t details_top = 0;   // the first line of the details on the screen
    std::vector<std::string> details_findings;  // the selected task's, for its details
};

// The state at the start: the sort of --sort (else by deadline), --project, and with -p only
// the tasks in progress.
TableState initialState(const TaskQuery& query);

// What the table shows of one model: the tasks it keeps, in order, with their cells, and the
// counts of the tasks --project keeps.
struct TableFrame {
    std::vector<size_t> shown;  // indices into model.tasks
    std::vector<Cells> cells;   // of each shown task
    StatusCounts counts{};
    size_t total = 0;  // the tasks counted
    size_t late = 0;   // of them, those that will be done after their report deadline
    Widths widths;     // of the header and every cell, before they are narrowed to a screen
    std::vector<uint32_t> row_of;  // each task's row in shown; kNone when it is not shown
    static constexpr uint32_t kNone = UINT32_MAX;
};

// colour false marks a late deadline with " !", as nothing else will show it.
TableFrame buildFrame(const TaskModel& model, const TableState& state, bool colour);

// How updateFrame brought a frame up to date.
enum class FrameUpdate { kRows, kRebuilt };

// Brings the frame up to date after the tasks at changed (indices into model.tasks) changed
// from before (their former entries, in the same order): their cells and the counts, so that a
// pass that changed a few tasks of many costs a few rows. The frame is built anew when one of
// them joins or leaves the shown tasks or moves in the order.
FrameUpdate updateFrame(TableFrame& frame, const TaskModel& model, const TableState& state,
                        bool colour, const std::vector<size_t>& changed,
                        const std::vector<Task>& before);

// The smallest screen the table is drawn on; a smaller one gets one line that says so.
inline constexpr ScreenSize kSmallestScreen{40, 8};
inline constexpr const char* kLargerTerminal = "A larger terminal is needed: 40x8";

// How many rows of the list a screen holds: all but the header rows and the keys row.
size_t listRows(ScreenSize size);

// Puts the selection on a shown task, the one selected before when it is still shown, else the
// one now on its row, and scrolls the list so that the selection is on the screen.
void settleSelection(TableState& state, const TaskModel& model, const TableFrame& frame,
                     size_t list_rows);

// The task whose result has that name, if the model holds it.
const Task* taskNamed(const TaskModel& model, const std::string& name);

// Changes the state as the key asks, in the view it is in. The selection must have settled on
// the frame.
KeyAction applyKey(TableState& state, KeyPress key, const TaskModel& model, const TableFrame& frame,
                   ScreenSize size);

}  // namespace tovrik

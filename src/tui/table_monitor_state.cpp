// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/table_monitor_state.h"

#include <algorithm>
#include <iterator>

#include "tui/painted_row.h"
#include "tui/task_details.h"

namespace tovrik {
namespace {

// listRows takes these rows, plus the key row at the bottom, from the screen height.
constexpr size_t kTopRows = 3;  // the title, the counts, the column headers

// The name by which a selection is kept across passes and rebuilds, since row numbers change when
// the table is rebuilt.
const std::string& resultName(const TaskModel& model, size_t task) {
    return recordOf(model, model.tasks[task]).actname;
}

// Each cell goes through printable before the column widths are measured from it.
Cells shownCells(const TaskModel& model, const Task& task, bool colour) {
    Cells cells = taskCells(model, task, !colour);
    for (std::string& cell : cells) cell = printable(std::move(cell));
    return cells;
}

// The row of the task of that name; the hint, where it was, is looked at first.
std::optional<size_t> rowOf(const TaskModel& model, const TableFrame& frame,
                            const std::string& name, size_t hint) {
    // An empty name matches no row. The hint, the row where the task was before, is checked first;
    // only when the task moved does the loop scan every shown row.
    if (name.empty()) return std::nullopt;
    if (hint < frame.shown.size() && resultName(model, frame.shown[hint]) == name) return hint;
    for (size_t row = 0; row < frame.shown.size(); ++row)
        if (resultName(model, frame.shown[row]) == name) return row;
    return std::nullopt;
}

// Clamps the row into the shown rows, so a page move past either end stops at the first or the
// last; it also records the name so later passes follow the task. With no shown rows, nothing
// changes.
void moveTo(TableState& state, const TaskModel& model, const TableFrame& frame, ptrdiff_t row) {
    if (frame.shown.empty()) return;
    const auto last = static_cast<ptrdiff_t>(frame.shown.size()) - 1;
    state.selected_row = static_cast<size_t>(std::clamp<ptrdiff_t>(row, 0, last));
    state.selected = resultName(model, frame.shown[state.selected_row]);
}

KeyAction tableKey(TableState& state, KeyPress key, const TaskModel& model, const TableFrame& frame,
                   ScreenSize size) {
    // Signed, so that moving up from row 0 gives -1, which moveTo clamps to 0.
    const auto row = static_cast<ptrdiff_t>(state.selected_row);
    // A page is at least one row, even when the screen leaves no list rows.
    const auto page = static_cast<ptrdiff_t>(std::max<size_t>(listRows(size), 1));
    // Non-character keys get '\0', so the switch below falls to its default for them.
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    if (key.key == Key::kUp || ch == 'k') moveTo(state, model, frame, row - 1);
    if (key.key == Key::kDown || ch == 'j') moveTo(state, model, frame, row + 1);
    if (key.key == Key::kPageUp) moveTo(state, model, frame, row - page);
    if (key.key == Key::kPageDown) moveTo(state, model, frame, row + page);
    if (key.key == Key::kHome || ch == 'g') moveTo(state, model, frame, 0);
    if (key.key == Key::kEnd || ch == 'G')
        moveTo(state, model, frame, static_cast<ptrdiff_t>(frame.shown.size()) - 1);
    // Enter opens the details only when there is a row to select.
    if (key.key == Key::kEnter && !frame.shown.empty()) {
        state.view = MonitorView::kDetails;
        state.details_top = 0;
    }
    // Esc clears a find text and rebuilds; with no text it does nothing.
    if (key.key == Key::kEscape && !state.query.text.empty()) {
        state.query.text.clear();
        return KeyAction::kReselect;
    }
    switch (ch) {
        case 's': {
            const SortKey current = state.query.sort.value_or(SortKey::kDeadline);
            const auto* at = std::find(std::begin(kSortKeys), std::end(kSortKeys), current);
            // Steps to the next sort key and wraps from the last back to the first.
            state.query.sort = std::next(at) == std::end(kSortKeys) ? kSortKeys[0] : *std::next(at);
            return KeyAction::kReselect;
        }
        case 'S':
            state.query.reverse = !state.query.reverse;
            return KeyAction::kReselect;
        case 'f':
            // Cycles the filter: all, then in progress, then not finished, then all again.
            state.filter = state.filter == TaskFilter::kAll          ? TaskFilter::kInProgress
                           : state.filter == TaskFilter::kInProgress ? TaskFilter::kNotFinished
                                                                     : TaskFilter::kAll;
            return KeyAction::kReselect;
        case '/':
            state.editing = true;
            // Starting a find clears the old text, and the rebuild shows every task again while
            // typing begins.
            state.query.text.clear();
            return KeyAction::kReselect;
        case '?':
            // The keys view needs no rebuild, so this returns kNone.
            state.view = MonitorView::kKeys;
            return KeyAction::kNone;
        case 'r':
            return KeyAction::kReadNow;
        case 'q':
            return KeyAction::kQuit;
        default:
            return KeyAction::kNone;
    }
}

}  // namespace

// A linear scan over every task of the model; an empty name finds nothing.
const Task* taskNamed(const TaskModel& model, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const Task& task : model.tasks)
        if (recordOf(model, task).actname == name) return &task;
    return nullptr;
}

const char* filterName(TaskFilter filter) {
    switch (filter) {
        case TaskFilter::kAll:
            return "all";
        case TaskFilter::kInProgress:
            return "in progress";
        case TaskFilter::kNotFinished:
            return "not finished";
    }
    // Reached only by a value outside the enumerators.
    return "all";
}

TableState initialState(const TaskQuery& query) {
    TableState state;
    state.query = query;
    // The query's in-progress flag is moved into the filter so that f can change it later, and the
    // query itself is left without it.
    state.query.only_in_progress = false;
    // The sort gets a default here, so s and the title always start from a known key.
    if (!state.query.sort) state.query.sort = SortKey::kDeadline;
    if (query.only_in_progress) state.filter = TaskFilter::kInProgress;
    return state;
}

TableFrame buildFrame(const TaskModel& model, const TableState& state, bool colour) {
    TableFrame frame;
    TaskQuery scope;
    scope.project = state.query.project;
    // The counts and the total cover the project's tasks whatever the filter or the find text, so
    // the counts line shows the whole project.
    const std::vector<size_t> counted = selectTasks(model, scope);
    frame.counts = countStatuses(model, counted);
    frame.total = counted.size();
    frame.late = static_cast<size_t>(std::count_if(counted.begin(), counted.end(),
                                                   [&](size_t i) { return model.tasks[i].late; }));
    TaskQuery query = state.query;
    query.only_in_progress = state.filter == TaskFilter::kInProgress;
    frame.shown = selectTasks(model, query);
    // The not-finished filter has no field in the query, so it is applied after the selection.
    if (state.filter == TaskFilter::kNotFinished)
        std::erase_if(frame.shown, [&](size_t i) { return model.tasks[i].finished; });
    frame.cells.reserve(frame.shown.size());
    // The widths start from the header widths and only grow with each row's cells.
    frame.widths = headerWidths();
    // row_of maps each task index to its row, or kNone for a hidden task; its size equal to the
    // model's task count is what updateFrame checks first.
    frame.row_of.assign(model.tasks.size(), TableFrame::kNone);
    for (size_t row = 0; row < frame.shown.size(); ++row) {
        frame.cells.push_back(shownCells(model, model.tasks[frame.shown[row]], colour));
        widen(frame.widths, frame.cells.back());
        frame.row_of[frame.shown[row]] = static_cast<uint32_t>(row);
    }
    return frame;
}

// Updates the rows in place when the set and the order of the shown tasks hold, and otherwise
// rebuilds the whole frame. before[k] is the task changed[k] as it was before the pass.
FrameUpdate updateFrame(TableFrame& frame, const TaskModel& model, const TableState& state,
                        bool colour, const std::vector<size_t>& changed,
                        const std::vector<Task>& before) {
    const auto rebuild = [&] {
        frame = buildFrame(model, state, colour);
        return FrameUpdate::kRebuilt;
    };
    // A different task count means row_of no longer matches the model.
    if (frame.row_of.size() != model.tasks.size()) return rebuild();
    TaskQuery scope;
    scope.project = state.query.project;
    TaskQuery query = state.query;
    query.only_in_progress = state.filter == TaskFilter::kInProgress;
    for (const size_t i : changed) {
        const Task& task = model.tasks[i];
        const bool shown = keepsTask(model, task, query) &&
                           !(state.filter == TaskFilter::kNotFinished && task.finished);
        // A changed task that enters or leaves the shown set shifts every row after it, so the
        // frame is rebuilt.
        if (shown != (frame.row_of[i] != TableFrame::kNone)) return rebuild();
    }
    // The order holds when each changed task still comes after the row above it and before the
    // one below: the others did not move.
    if (state.query.sort) {
        const TaskOrder order = taskOrder(model, *state.query.sort, state.query.reverse);
        for (const size_t i : changed) {
            const size_t row = frame.row_of[i];
            // Hidden tasks have no row and cannot break the order.
            if (row == TableFrame::kNone) continue;
            if (row > 0 && !comesBefore(model, order, frame.shown[row - 1], i)) return rebuild();
            if (row + 1 < frame.shown.size() && !comesBefore(model, order, i, frame.shown[row + 1]))
                return rebuild();
        }
    }
    bool narrower = false;  // a cell as wide as its column became narrower
    for (size_t k = 0; k < changed.size(); ++k) {
        const Task& task = model.tasks[changed[k]];
        // Counts change only for tasks within the project scope, as in buildFrame. Example: a task
        // that went from running to ready to report takes one from the running count and adds one
        // to the other.
        if (keepsTask(model, task, scope)) {
            --frame.counts[static_cast<size_t>(before[k].status)];
            ++frame.counts[static_cast<size_t>(task.status)];
            frame.late = frame.late - (before[k].late ? 1 : 0) + (task.late ? 1 : 0);
        }
        const size_t row = frame.row_of[changed[k]];
        if (row == TableFrame::kNone) continue;
        Cells cells = shownCells(model, task, colour);
        // Since widen only grows widths, a column whose widest cell has shrunk is noted here so
        // its width can be measured again.
        for (size_t c = 0; c < kColumnCount; ++c)
            narrower = narrower || (displayWidth(cells[c]) < frame.widths[c] &&
                                    displayWidth(frame.cells[row][c]) == frame.widths[c]);
        widen(frame.widths, cells);
        frame.cells[row] = std::move(cells);
    }
    // Measures every column again from all the cells, so a column that lost its widest cell
    // narrows.
    if (narrower) {
        frame.widths = headerWidths();
        for (const Cells& cells : frame.cells) widen(frame.widths, cells);
    }
    return FrameUpdate::kRows;
}

size_t listRows(ScreenSize size) {
    // Example: height 24 gives 20 list rows; a height of 4 or less gives 0.
    return size.height > kTopRows + 1 ? size.height - kTopRows - 1 : 0;
}

void settleSelection(TableState& state, const TaskModel& model, const TableFrame& frame,
                     size_t list_rows) {
    // The details stay with their task for as long as the state file holds it.
    if (state.view == MonitorView::kDetails) {
        // A details view stays on while its task exists; otherwise it falls back to the table
        // below.
        if (taskNamed(model, state.selected)) return;
        state.view = MonitorView::kTable;
    }
    const size_t count = frame.shown.size();
    // With no shown rows the top and the selected row both reset to 0.
    if (count == 0) {
        state.selected_row = state.top = 0;
        return;  // the name stays: the task is selected again when a filter shows it
    }
    // Follows the task by name; when it is gone, the same row number is kept, clamped to the last
    // row. Example: row 9 of 10 rows, with the task gone and 8 rows left, becomes row 7.
    const size_t row = rowOf(model, frame, state.selected, state.selected_row)
                           .value_or(std::min(state.selected_row, count - 1));
    moveTo(state, model, frame, static_cast<ptrdiff_t>(row));
    // Scrolls just enough for the selection to be visible, then keeps the top from leaving blank
    // rows under the last page. Example: 30 rows, 20 list rows, row 25 with top 0 gives top 6; the
    // top is never above 10.
    if (row < state.top) state.top = row;
    if (list_rows > 0 && row >= state.top + list_rows) state.top = row + 1 - list_rows;
    state.top = std::min(state.top, count > list_rows ? count - list_rows : 0);
}

KeyAction applyKey(TableState& state, KeyPress key, const TaskModel& model, const TableFrame& frame,
                   ScreenSize size) {
    const bool quit = key.key == Key::kChar && key.ch == 'q';
    const bool back = key.key == Key::kEscape || key.key == Key::kEnter;
    switch (state.view) {
        case MonitorView::kKeys:
            if (quit) return KeyAction::kQuit;
            // In the keys view, Esc, Enter or ? go back to the table.
            if (back || (key.key == Key::kChar && key.ch == '?')) state.view = MonitorView::kTable;
            return KeyAction::kNone;
        case MonitorView::kDetails: {
            if (quit) return KeyAction::kQuit;
            // Going back does not return here, so the scroll position is still bounded below.
            if (back) state.view = MonitorView::kTable;
            if (key.key == Key::kChar && key.ch == 'r') return KeyAction::kReadNow;
            const Task* task = taskNamed(model, state.selected);
            // The lines are wrapped at the screen width, so the scroll bound matches the wrapped
            // text.
            const size_t lines =
                task ? wrapLines(detailLines(model, *task, false, state.details_findings),
                                 size.width)
                           .size()
                     : 0;
            // Bounded again before moving, in case the text or the screen size changed since the
            // last key.
            state.details_top = detailsFirst(state.details_top, lines, size);
            if (key.key == Key::kUp || (key.key == Key::kChar && key.ch == 'k'))
                state.details_top -= state.details_top > 0 ? 1 : 0;
            if (key.key == Key::kDown || (key.key == Key::kChar && key.ch == 'j'))
                state.details_top = detailsFirst(state.details_top + 1, lines, size);
            return KeyAction::kNone;
        }
        case MonitorView::kTable:
            break;
    }
    // While typing, only text and editing keys go to typeInto; the arrows and the page keys still
    // move the selection.
    if (state.editing && (key.key == Key::kChar || key.key == Key::kBackspace ||
                          key.key == Key::kEnter || key.key == Key::kEscape))
        return typeInto(state.query.text, state.editing, key);
    return tableKey(state, key, model, frame, size);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/grid_tab.h"

#include <algorithm>

#include "tui/table_monitor_state.h"

namespace tovrik {
namespace {

constexpr size_t kTopRows = 3;  // the title, the summary, the column headers
constexpr const char* kGridKeys =
    "q quit  ? keys  1-8 tabs  s/S sort  / find  Enter details  r read";

size_t gridListRows(ScreenSize size) {
    // The list gets what is left after the three top rows and the keys row: 20 rows on a 24-row
    // screen, and none on a screen of four rows or fewer.
    return size.height > kTopRows + 1 ? size.height - kTopRows - 1 : 0;
}

// Searches every row of the grid, not just the shown ones, so a details view stays open for a row
// that the find text has hidden.
const GridRow* rowKeyed(const GridTab& tab, const std::string& key) {
    for (const GridRow& row : tab.grid.rows)
        if (row.key == key) return &row;
    return nullptr;
}

// Clamps to the shown rows and records both the position and the key. settleGridSelection looks
// the key up again after the rows change.
void moveTo(GridTabState& state, const GridTab& tab, ptrdiff_t row) {
    if (tab.shown.empty()) return;
    const auto last = static_cast<ptrdiff_t>(tab.shown.size()) - 1;
    state.selected_row = static_cast<size_t>(std::clamp<ptrdiff_t>(row, 0, last));
    state.selected = tab.grid.rows[tab.shown[state.selected_row]].key;
}

std::vector<Segment> detailsOf(const GridRow& row) {
    std::vector<Segment> lines;
    for (const std::string& line : row.details) lines.push_back({Paint::kPlain, printable(line)});
    return lines;
}

size_t detailsFirst(size_t top, size_t lines, ScreenSize size) {
    // Clamps the first line so that the last screenful stays full: 30 lines with 21 rows of room
    // allow a first line of at most 9.
    const size_t room = size.height - 3;  // the title, an empty row, the keys
    return std::min(top, lines > room ? lines - room : 0);
}

Paint paintOf(Tone tone, bool colour) {
    // Without colour every tone paints plain.
    if (!colour) return Paint::kPlain;
    switch (tone) {
        case Tone::kRunning:
            return Paint::kRunning;
        case Tone::kFailed:
            return Paint::kFailed;
        case Tone::kFinished:
            return Paint::kFinished;
        case Tone::kPlain:
            break;
    }
    return Paint::kPlain;
}

std::string titleOf(const GridTab& tab, const GridTabState& state, const TaskModel& model,
                    const MonitorFacts& facts, size_t width) {
    std::string view = "  sort: ";
    // A sort index past the grid's columns shows as "none".
    view += state.sort && *state.sort < tab.grid.columns.size()
                ? tab.grid.columns[*state.sort].header
                : std::string("none");
    if (state.reverse) view += " reversed";
    if (!state.text.empty()) view += "  find \"" + printable(state.text) + "\"";
    return fitTitle(titleParts(tab.tab, model, facts, view), width);
}

}  // namespace

// Must run again whenever the grid, sort, reverse or find text changes, since shown holds indices
// into grid.rows.
void selectGridRows(GridTab& tab, const GridTabState& state) {
    tab.shown = gridRows(tab.grid, state.sort, state.reverse, state.text);
}

void settleGridSelection(GridTabState& state, const GridTab& tab, ScreenSize size) {
    if (state.view == MonitorView::kDetails) {
        // A details view whose row is still in the grid leaves selection and scrolling as they
        // were.
        if (rowKeyed(tab, state.selected)) return;
        state.view = MonitorView::kTable;  // the row has gone with a new reading
    }
    const size_t count = tab.shown.size();
    if (count == 0) {
        state.selected_row = state.top = 0;
        return;
    }
    // Falls back to the old position, clamped to the shown rows, when the selected key is gone. If
    // the key is still shown, the loop moves to its new position.
    size_t row = std::min(state.selected_row, count - 1);
    for (size_t r = 0; r < count; ++r)
        if (tab.grid.rows[tab.shown[r]].key == state.selected) row = r;
    moveTo(state, tab, static_cast<ptrdiff_t>(row));
    const size_t list_rows = gridListRows(size);
    if (row < state.top) state.top = row;
    // Scrolls just enough to show the row: with top 0, 5 list rows and the row at 7, top becomes
    // 3. The clamp after this stops empty space below the last row.
    if (list_rows > 0 && row >= state.top + list_rows) state.top = row + 1 - list_rows;
    state.top = std::min(state.top, count > list_rows ? count - list_rows : 0);
}

// Views are checked in order: the keys view, then details, then editing the find text, then the
// table.
KeyAction applyGridKey(GridTabState& state, KeyPress key, const GridTab& tab, ScreenSize size) {
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    const bool back = key.key == Key::kEscape || key.key == Key::kEnter;
    if (state.view == MonitorView::kKeys) {
        if (ch == 'q') return KeyAction::kQuit;
        if (back || ch == '?') state.view = MonitorView::kTable;
        return KeyAction::kNone;
    }
    if (state.view == MonitorView::kDetails) {
        if (ch == 'q') return KeyAction::kQuit;
        if (back) state.view = MonitorView::kTable;
        if (ch == 'r') return KeyAction::kReadNow;
        const GridRow* row = rowKeyed(tab, state.selected);
        const size_t lines = row ? wrapLines(detailsOf(*row), size.width).size() : 0;
        // details_top is clamped again first, since the row's wrapped length or the screen width
        // may have changed since the last key.
        state.details_top = detailsFirst(state.details_top, lines, size);
        if (key.key == Key::kUp || ch == 'k') state.details_top -= state.details_top > 0 ? 1 : 0;
        if (key.key == Key::kDown || ch == 'j')
            state.details_top = detailsFirst(state.details_top + 1, lines, size);
        return KeyAction::kNone;
    }
    // While editing, only text keys go to the find text. Arrows and paging still move the
    // selection.
    if (state.editing && (key.key == Key::kChar || key.key == Key::kBackspace ||
                          key.key == Key::kEnter || key.key == Key::kEscape))
        return typeInto(state.text, state.editing, key);
    const auto row = static_cast<ptrdiff_t>(state.selected_row);
    const auto page = static_cast<ptrdiff_t>(std::max<size_t>(gridListRows(size), 1));
    if (key.key == Key::kUp || ch == 'k') moveTo(state, tab, row - 1);
    if (key.key == Key::kDown || ch == 'j') moveTo(state, tab, row + 1);
    if (key.key == Key::kPageUp) moveTo(state, tab, row - page);
    if (key.key == Key::kPageDown) moveTo(state, tab, row + page);
    if (key.key == Key::kHome || ch == 'g') moveTo(state, tab, 0);
    if (key.key == Key::kEnd || ch == 'G')
        moveTo(state, tab, static_cast<ptrdiff_t>(tab.shown.size()) - 1);
    if (key.key == Key::kEnter && !tab.shown.empty()) {
        state.view = MonitorView::kDetails;
        state.details_top = 0;
    }
    if (key.key == Key::kEscape && !state.text.empty()) {
        state.text.clear();
        return KeyAction::kReselect;
    }
    switch (ch) {
        case 's': {
            const size_t columns = tab.grid.columns.size();
            // Cycles from none through columns 0 to n − 1 and back to none. With three columns
            // that is none, 0, 1, 2, none, and with no columns it stays none.
            state.sort = !state.sort ? 0 : *state.sort + 1;
            if (*state.sort >= columns) state.sort.reset();
            return KeyAction::kReselect;
        }
        case 'S':
            state.reverse = !state.reverse;
            return KeyAction::kReselect;
        case '/':
            // Starting a find clears the old text, so the reselect shows all rows.
            state.editing = true;
            state.text.clear();
            return KeyAction::kReselect;
        case '?':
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

std::vector<PaintedRow> gridScreen(const GridTab& tab, const GridTabState& state,
                                   const TaskModel& model, const MonitorFacts& facts,
                                   ScreenSize size) {
    // A screen below the smallest size gets only a message asking for a larger terminal.
    if (size.width < kSmallestScreen.width || size.height < kSmallestScreen.height)
        return {plainRow(Paint::kPlain, kLargerTerminal, size.width)};
    PaintedRow title = titleRow(titleOf(tab, state, model, facts, size.width), size.width);
    if (state.view == MonitorView::kKeys) return linesScreen(std::move(title), keyLines(), 0, size);
    if (state.view == MonitorView::kDetails) {
        if (const GridRow* row = rowKeyed(tab, state.selected)) {
            const std::vector<Segment> lines = wrapLines(detailsOf(*row), size.width);
            return linesScreen(std::move(title), lines,
                               detailsFirst(state.details_top, lines.size(), size), size);
        }
    }
    std::vector<PaintedRow> rows{std::move(title)};
    rows.push_back(plainRow(Paint::kPlain, printable(tab.summary), size.width));
    const GridWidths widths = fitGrid(tab.grid, tab.shown, size.width);
    rows.push_back(plainRow(
        Paint::kHeader, gridLine(tab.grid, gridHeader(tab.grid), widths, size.width), size.width));
    if (tab.shown.empty())
        rows.push_back(plainRow(
            Paint::kPlain, tab.grid.rows.empty() ? tab.empty : "Nothing matches: Esc shows all",
            size.width));
    // The list starts at state.top and stops at the screen's list rows or the last shown row,
    // whichever comes first.
    const size_t end = std::min(tab.shown.size(), state.top + gridListRows(size));
    for (size_t r = state.top; r < end; ++r) {
        const GridRow& row = tab.grid.rows[tab.shown[r]];
        std::vector<std::string> cells;
        for (const std::string& cell : row.cells) cells.push_back(printable(cell));
        std::string line = gridLine(tab.grid, cells, widths, size.width);
        const bool selected = r == state.selected_row;
        // The selected line is padded to the full width so that its highlight spans the screen.
        if (selected) line.append(size.width - std::min(size.width, displayWidth(line)), ' ');
        rows.push_back({{{paintOf(row.tone, facts.colour), line}}, selected});
    }
    // Pads with empty rows, or cuts rows, so the keys row always lands on the bottom line.
    rows.resize(size.height - 1);
    std::string keys = tab.keys.empty() ? kGridKeys : tab.keys;
    // While editing, the keys row becomes the find prompt, with an underscore as its cursor.
    if (state.editing) keys = "Find: " + printable(state.text) + "_  (Enter keeps, Esc clears)";
    rows.push_back(plainRow(Paint::kPlain, keys, size.width));
    return rows;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/lines_tab.h"

#include <algorithm>

#include "tui/table_monitor_state.h"

namespace tovrik {
namespace {

// Lines the screen holds between the title and the keys.
size_t room(ScreenSize size) {
    // The title row and the keys row take two lines, so a screen of height 2 or less leaves no
    // room for lines.
    return size.height > 2 ? size.height - 2 : 0;
}

// This is the largest first line that still fills the room. With 50 lines and height 24, the room
// is 22 and the last top is 28. When the lines fit, it is 0.
size_t lastTop(size_t lines, ScreenSize size) {
    return lines > room(size) ? lines - room(size) : 0;
}

size_t firstLine(const LinesTabState& state, size_t lines, ScreenSize size) {
    // Following pins the view to the end. Otherwise a stored top is clamped, because the lines may
    // have shrunk or the screen grown since it was set.
    return state.follow ? lastTop(lines, size) : std::min(state.top, lastTop(lines, size));
}

}  // namespace

KeyAction applyLinesKey(LinesTabState& state, KeyPress key, size_t lines, ScreenSize size) {
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    // While typing, only these four keys go to the text, so arrows and paging still scroll.
    if (state.editing && (key.key == Key::kChar || key.key == Key::kBackspace ||
                          key.key == Key::kEnter || key.key == Key::kEscape))
        return typeInto(state.text, state.editing, key);
    if (ch == 'q') return KeyAction::kQuit;
    if (state.view == MonitorView::kKeys) {
        if (key.key == Key::kEscape || key.key == Key::kEnter || ch == '?')
            state.view = MonitorView::kTable;
        return KeyAction::kNone;
    }
    const size_t page = std::max<size_t>(room(size), 1);
    // The top is made concrete before moving. When following at last top 28, Up therefore goes to
    // 27 rather than starting from a stale stored top.
    state.top = firstLine(state, lines, size);
    const size_t last = lastTop(lines, size);
    if (key.key == Key::kUp || ch == 'k' || key.key == Key::kPageUp) {
        // The min keeps the top from going below zero at the first line.
        state.top -= std::min(state.top, key.key == Key::kPageUp ? page : 1);
        state.follow = false;
    }
    // Reaching the end with Down or PageDown does not turn following back on; only End or G does.
    if (key.key == Key::kDown || ch == 'j') state.top = std::min(state.top + 1, last);
    if (key.key == Key::kPageDown) state.top = std::min(state.top + page, last);
    if (key.key == Key::kHome || ch == 'g') {
        state.top = 0;
        state.follow = false;
    }
    if (key.key == Key::kEnd || ch == 'G') {
        state.top = last;
        state.follow = true;
    }
    // Esc outside typing clears a kept find text and asks for a new frame; with no text it does
    // nothing here.
    if (key.key == Key::kEscape && !state.text.empty()) {
        state.text.clear();
        return KeyAction::kReselect;
    }
    if (ch == '/') {
        state.editing = true;
        state.text.clear();
        return KeyAction::kReselect;
    }
    if (ch == '?') state.view = MonitorView::kKeys;
    if (ch == 'r') return KeyAction::kReadNow;
    return KeyAction::kNone;
}

std::vector<PaintedRow> linesTabScreen(const LinesTab& tab, const LinesTabState& state,
                                       const TaskModel& model, const MonitorFacts& facts,
                                       ScreenSize size) {
    if (size.width < kSmallestScreen.width || size.height < kSmallestScreen.height)
        return {plainRow(Paint::kPlain, kLargerTerminal, size.width)};
    std::string view = tab.view;
    if (!state.text.empty()) view += "  find \"" + printable(state.text) + "\"";
    PaintedRow title =
        titleRow(fitTitle(titleParts(tab.tab, model, facts, view), size.width), size.width);
    if (state.view == MonitorView::kKeys) return linesScreen(std::move(title), keyLines(), 0, size);
    std::vector<PaintedRow> rows{std::move(title)};
    if (tab.lines.empty()) rows.push_back(plainRow(Paint::kPlain, tab.empty, size.width));
    // The loop stops while one row is still free, so the keys row always has its place at the
    // bottom.
    for (size_t i = firstLine(state, tab.lines.size(), size);
         i < tab.lines.size() && rows.size() + 1 < size.height; ++i) {
        const std::string& line = tab.lines[i];
        // A section's heading: a line of its own, no label before two spaces.
        const bool heading = !line.empty() && line.front() != ' ' &&
                             line.find("  ") == std::string::npos && tab.tab == MonitorTab::kHost;
        rows.push_back(
            plainRow(heading ? Paint::kHeader : Paint::kPlain, printable(line), size.width));
    }
    // Short screens are padded with empty rows, so the keys row lands on the screen's last line.
    rows.resize(size.height - 1);
    std::string keys = tab.keys;
    // While typing, the keys row shows the text with a cursor mark in place of the tab's own keys.
    if (state.editing) keys = "Find: " + printable(state.text) + "_  (Enter keeps, Esc clears)";
    rows.push_back(plainRow(Paint::kPlain, keys, size.width));
    return rows;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/host_tab.h"

#include <algorithm>

#include "tui/table_monitor_state.h"

namespace tovrik {
namespace {

constexpr const char* kHostKeys = "q quit  ? keys  1-4 tabs  Up/Down scroll  r read";

// Lines the screen holds between the title and the keys.
size_t room(ScreenSize size) {
    // The title and keys rows take two lines, and a screen of two rows or fewer has no room.
    return size.height > 2 ? size.height - 2 : 0;
}

// Clamps the first line so the last screenful stays full.
size_t firstLine(size_t top, size_t lines, ScreenSize size) {
    return std::min(top, lines > room(size) ? lines - room(size) : 0);
}

}  // namespace

KeyAction applyHostKey(HostTabState& state, KeyPress key, size_t lines, ScreenSize size) {
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    // q quits from either view.
    if (ch == 'q') return KeyAction::kQuit;
    if (state.view == MonitorView::kKeys) {
        if (key.key == Key::kEscape || key.key == Key::kEnter || ch == '?')
            state.view = MonitorView::kTable;
        return KeyAction::kNone;
    }
    const size_t page = std::max<size_t>(room(size), 1);
    // Clamped first, because the number of lines or the screen size may have changed since the
    // last key.
    state.top = firstLine(state.top, lines, size);
    if (key.key == Key::kUp || ch == 'k') state.top -= state.top > 0 ? 1 : 0;
    if (key.key == Key::kDown || ch == 'j') state.top = firstLine(state.top + 1, lines, size);
    // Subtracts at most top, so the unsigned value cannot wrap below zero.
    if (key.key == Key::kPageUp) state.top -= std::min(state.top, page);
    if (key.key == Key::kPageDown) state.top = firstLine(state.top + page, lines, size);
    if (key.key == Key::kHome || ch == 'g') state.top = 0;
    // Clamping lines itself gives the first line of the last full screenful.
    if (key.key == Key::kEnd || ch == 'G') state.top = firstLine(lines, lines, size);
    if (ch == '?') state.view = MonitorView::kKeys;
    if (ch == 'r') return KeyAction::kReadNow;
    return KeyAction::kNone;
}

std::vector<PaintedRow> hostScreen(const std::vector<std::string>& lines, const HostTabState& state,
                                   const TaskModel& model, const MonitorFacts& facts,
                                   ScreenSize size) {
    if (size.width < kSmallestScreen.width || size.height < kSmallestScreen.height)
        return {plainRow(Paint::kPlain, kLargerTerminal, size.width)};
    PaintedRow title =
        titleRow(fitTitle(titleParts(MonitorTab::kHost, model, facts, ""), size.width), size.width);
    if (state.view == MonitorView::kKeys) return linesScreen(std::move(title), keyLines(), 0, size);
    std::vector<PaintedRow> rows{std::move(title)};
    // Stops one row short of the screen's height, leaving the bottom row for the keys.
    for (size_t i = firstLine(state.top, lines.size(), size);
         i < lines.size() && rows.size() + 1 < size.height; ++i) {
        // A non-empty line that does not start with a space and holds no double space paints as a
        // section header, for example "Memory". A line such as "  RAM  8 GB" stays plain.
        const bool section = !lines[i].empty() && lines[i].front() != ' ' &&
                             lines[i].find("  ") == std::string::npos;
        rows.push_back(
            plainRow(section ? Paint::kHeader : Paint::kPlain, printable(lines[i]), size.width));
    }
    // Pads with empty rows, or cuts rows, so the keys row always lands on the bottom line.
    rows.resize(size.height - 1);
    rows.push_back(plainRow(Paint::kPlain, kHostKeys, size.width));
    return rows;
}

}  // namespace tovrik

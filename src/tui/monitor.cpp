// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor.h"

#include <curses.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/timefmt.h"
#include "read/client_lock.h"
#include "read/slot_progress.h"
#include "tui/monitor_view.h"
#include "tui/screen.h"

namespace tovrik {
namespace {

constexpr int kKeyWait = 200;      // tenths of a second that a pass waits for a key
constexpr int kPassesPerRead = 3;  // passes before the state file is read again

// The colour pairs, in the order they are defined; each is its colour on black.
constexpr short kPairs[] = {COLOR_GREEN,   COLOR_RED,  COLOR_CYAN,  COLOR_WHITE,
                            COLOR_MAGENTA, COLOR_BLUE, COLOR_YELLOW};
constexpr short kBlockPair = COLOR_CYAN;
constexpr short kLatePair = COLOR_RED;

// The screen's settings: a pass waits for a key at most kKeyWait; each colour on black.
void setUpScreen() {
    halfdelay(kKeyWait);
    if (has_colors()) {
        start_color();
        for (const short colour : kPairs) init_pair(colour, colour, COLOR_BLACK);
    }
}

attr_t attributeOf(RowRole role) {
    switch (role) {
        case RowRole::kTitle:
            return A_REVERSE;
        case RowRole::kBlock:
            return has_colors() ? COLOR_PAIR(kBlockPair) : A_NORMAL;
        case RowRole::kLate:
            return has_colors() ? COLOR_PAIR(kLatePair) : A_BOLD;
        case RowRole::kPlain:
            break;
    }
    return A_NORMAL;
}

// Rows beyond the screen's last row are left out and long rows are cut at its right edge.
void drawRows(const std::vector<ScreenRow>& rows) {
    werase(stdscr);
    const int height = getmaxy(stdscr);
    const int width = getmaxx(stdscr);
    for (const ScreenRow& row : rows) {
        if (row.row >= height) continue;
        const attr_t attribute = attributeOf(row.role);
        wmove(stdscr, row.row, 0);
        wattr_on(stdscr, attribute, nullptr);
        waddnstr(stdscr, row.text.c_str(), width);
        wattr_off(stdscr, attribute, nullptr);
    }
    wrefresh(stdscr);
}

// Passes until q, r, a signal, or the last pass before the state file is read again. Every pass
// reads the shown tasks' progress again; a resize redraws at the new size without counting.
ShowResult runPasses(WorkunitList& list, const MonitorEntries& entries, const DataPaths& paths,
                     std::ostream& messages) {
    int passes = 0;
    for (;;) {
        for (const size_t position : entries.positions)
            updateProgress(list.records[position], paths.slots, messages);
        drawRows(monitorRows(list, entries, clientStopped(paths.directory), currentTime()));
        const int key = pendingSignal() ? ERR : wgetch(stdscr);
        if (pendingSignal()) return ShowResult::kInterrupted;
        if (key == 'q') return ShowResult::kDone;
        if (key == KEY_RESIZE) continue;
        if (key == 'r' || entries.problem || ++passes >= kPassesPerRead)
            return ShowResult::kReadAgain;
    }
}

ShowResult showWindow(WorkunitList& list, const DataPaths& paths, std::ostream& err,
                      bool& screen_made) {
    installSignalHandlers();
    // Messages of the slot readers wait until the screen is left, rather than land on it.
    std::ostringstream messages;
    ShowResult result = ShowResult::kInterrupted;
    if (pendingSignal() == 0) {
        FullScreen screen(screen_made, setUpScreen);
        if (!screen.ok()) {
            err << kNeedsTerminal;
            return ShowResult::kFailed;
        }
        result = runPasses(list, selectEntries(list, list.totalslots), paths, messages);
    }
    writeDistinctLines(err, messages.str());
    if (result == ShowResult::kInterrupted) endBySignal();
    return result;
}

}  // namespace

ShowStep monitorStep(const DataPaths& paths, std::ostream& err) {
    auto screen_made = std::make_shared<bool>(false);
    return [paths, &err, screen_made](WorkunitList& list) {
        return showWindow(list, paths, err, *screen_made);
    };
}

}  // namespace tovrik

#include "monitor.h"

#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "client_lock.h"
#include "monitor_view.h"
#include "slot_progress.h"
#include "timefmt.h"

namespace tovrik {
namespace {

constexpr int kKeyWait = 200;      // tenths of a second that a pass waits for a key
constexpr int kPassesPerRead = 3;  // passes before the state file is read again

// The colour pairs, in the order they are defined; each is its colour on black.
constexpr short kPairs[] = {COLOR_GREEN,   COLOR_RED,  COLOR_CYAN,  COLOR_WHITE,
                            COLOR_MAGENTA, COLOR_BLUE, COLOR_YELLOW};
constexpr short kBlockPair = COLOR_CYAN;
constexpr short kLatePair = COLOR_RED;

// The signal that ends the monitor, 0 while none has come. The handler only records it: no
// curses function may be called from a handler.
volatile sig_atomic_t g_signal = 0;

extern "C" void recordSignal(int sig) {
    g_signal = sig;
}

// Installed before the screen is made, so that curses keeps its own handlers off these signals.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the signal must cut the key wait short
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool makeScreen() {
    // Keys from a file or a screen written to a pipe would make no monitor.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (!newterm(nullptr, stdout, stdin)) return false;
    keypad(stdscr, TRUE);
    nonl();
    cbreak();
    noecho();
    halfdelay(kKeyWait);
    if (has_colors()) {
        start_color();
        for (const short colour : kPairs) init_pair(colour, colour, COLOR_BLACK);
    }
    return true;
}

// Full-screen mode for one call of the monitor, left on every way out of the call. The curses
// screen is made at the first call and kept for the run: a later call gets it back, with its
// settings, at its first refresh.
class FullScreen {
  public:
    explicit FullScreen(bool& made) {
        fflush(nullptr);  // what the readers printed goes to the terminal before the screen
        if (!made) made = makeScreen();
        ok_ = made;
    }
    ~FullScreen() {
        if (ok_) endwin();
    }
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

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
        const int key = g_signal ? ERR : wgetch(stdscr);
        if (g_signal) return ShowResult::kInterrupted;
        if (key == 'q') return ShowResult::kDone;
        if (key == KEY_RESIZE) continue;
        if (key == 'r' || entries.problem || ++passes >= kPassesPerRead)
            return ShowResult::kReadAgain;
    }
}

// Each distinct line once: a slot that cannot be read gives the same message at every pass.
void writeDistinctLines(std::ostream& err, const std::string& text) {
    std::vector<std::string> written;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (std::find(written.begin(), written.end(), line) != written.end()) continue;
        err << line << "\n";
        written.push_back(line);
    }
    err.flush();
}

// SIGTERM and SIGHUP end the program as the signal would have, now that the terminal is
// restored; after SIGINT the monitor returns and the program ends with status 130.
void endBySignal() {
    const int sig = g_signal;
    if (sig == SIGINT) return;
    signal(sig, SIG_DFL);
    raise(sig);
}

ShowResult showWindow(WorkunitList& list, const DataPaths& paths, std::ostream& err,
                      bool& screen_made) {
    installSignalHandlers();
    // Messages of the slot readers wait until the screen is left, rather than land on it.
    std::ostringstream messages;
    ShowResult result = ShowResult::kInterrupted;
    if (g_signal == 0) {
        FullScreen screen(screen_made);
        if (!screen.ok()) {
            err << "tovrik: -w needs a terminal of a known type on standard input and output\n";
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

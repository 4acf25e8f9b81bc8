// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor on the terminal: the passes, the key wait and the drawing.
#include "tui/table_monitor.h"

#include <curses.h>
#include <langinfo.h>
#include <libxml/parser.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/timefmt.h"
#include "read/cycle.h"
#include "read/xml_input.h"
#include "tui/monitor_session.h"
#include "tui/screen.h"
#include "tui/table_monitor_screen.h"
#include "tui/table_monitor_state.h"
#include "views/terminal.h"

namespace tovrik {
namespace {

using Clock = MonitorClock;

constexpr short kRedPair = 1;
constexpr int kEscapeWait = 25;  // milliseconds: Esc is a key here, not only a sequence's start

void setUpScreen() {
    set_escdelay(kEscapeWait);
    curs_set(0);
    if (colourAllowed() && has_colors()) {
        start_color();
        use_default_colors();
        init_pair(kRedPair, COLOR_RED, -1);
    }
}

enum class Outcome { kQuit, kInterrupted, kReadFailed };

attr_t attributeOf(Paint paint) {
    switch (paint) {
        case Paint::kTitle:
            return A_REVERSE;
        case Paint::kHeader:
        case Paint::kRunning:
            return A_BOLD;
        case Paint::kFailed:
            return COLOR_PAIR(kRedPair);
        case Paint::kFinished:
            return A_DIM;
        case Paint::kLate:
            return COLOR_PAIR(kRedPair) | A_BOLD;
        case Paint::kPlain:
            break;
    }
    return A_NORMAL;
}

// A terminal whose character set is not UTF-8 shows the ellipsis of a cut cell as "~".
std::string shown(std::string text, bool utf8) {
    if (utf8) return text;
    for (size_t at; (at = text.find("\u2026")) != std::string::npos;) text.replace(at, 3, 1, '~');
    return text;
}

void draw(const std::vector<PaintedRow>& rows, bool utf8) {
    werase(stdscr);
    for (size_t r = 0; r < rows.size(); ++r) {
        wmove(stdscr, static_cast<int>(r), 0);
        for (const Segment& segment : rows[r].segments) {
            const attr_t attribute =
                attributeOf(segment.paint) | (rows[r].selected ? A_REVERSE : 0);
            wattr_on(stdscr, attribute, nullptr);
            waddstr(stdscr, shown(segment.text, utf8).c_str());  // rows fit the screen
            wattr_off(stdscr, attribute, nullptr);
        }
    }
    wrefresh(stdscr);
}

KeyPress keyOf(int key) {
    switch (key) {
        case KEY_UP:
            return {Key::kUp};
        case KEY_DOWN:
            return {Key::kDown};
        case KEY_PPAGE:
            return {Key::kPageUp};
        case KEY_NPAGE:
            return {Key::kPageDown};
        case KEY_HOME:
            return {Key::kHome};
        case KEY_END:
            return {Key::kEnd};
        case KEY_ENTER:
        case '\r':
        case '\n':
            return {Key::kEnter};
        case 27:
            return {Key::kEscape};
        case '\t':
            return {Key::kTab};
        case KEY_BTAB:
            return {Key::kBackTab};
        case KEY_BACKSPACE:
        case 127:
        case '\b':
            return {Key::kBackspace};
        default:
            if (key >= 0 && key <= 0xff) return {Key::kChar, static_cast<char>(key)};
            return {Key::kOther};
    }
}

ScreenSize screenSize() {
    return {static_cast<size_t>(getmaxx(stdscr)), static_cast<size_t>(getmaxy(stdscr))};
}

// Passes every interval and at r; between them the keys, which only draw again, and a resize,
// which draws at the new size at once.
Outcome runPasses(Session& s, int interval) {
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    s.facts.colour = colourAllowed() && has_colors();
    Clock::time_point next = Clock::now();
    bool read_state = false;
    for (;;) {
        if (pendingSignal()) return Outcome::kInterrupted;
        if (read_state || Clock::now() >= next) {
            const PassOutcome outcome = monitorPass(s, read_state);
            if (outcome.change == PassChange::kFailed) return Outcome::kReadFailed;
            read_state = false;
            next = Clock::now() + std::chrono::seconds(interval);
            s.facts.read_time = s.w.read_time;
            // The Tasks tab changes only the rows of the tasks that changed; the other tabs are
            // small, or show times that move on with the present second.
            if (s.tab != MonitorTab::kTasks || outcome.change == PassChange::kAll)
                buildShownTab(s, screenSize());
            else if (outcome.change == PassChange::kTasks)
                updateFrame(s.frame, s.w.model, s.state, s.facts.colour, outcome.tasks,
                            outcome.before);
        }
        draw(shownScreen(s, screenSize()), utf8);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        wtimeout(stdscr, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
        const int key = wgetch(stdscr);
        if (pendingSignal()) return Outcome::kInterrupted;
        if (key == ERR || key == KEY_RESIZE) continue;
        switch (applyShownKey(s, keyOf(key), screenSize())) {
            case KeyAction::kQuit:
                return Outcome::kQuit;
            case KeyAction::kReadNow:
                read_state = true;
                s.disk.reset();
                s.credit_read = s.notices_read = false;
                s.findings_time.reset();
                // The client writes its file within a second of an action: a pass then shows it.
                if (s.acted) next = Clock::now() + std::chrono::seconds(1);
                s.acted = false;
                break;
            case KeyAction::kReselect:
                buildShownTab(s, screenSize());
                break;
            case KeyAction::kNone:
                break;
        }
    }
}

void writeLines(std::ostream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) stream << line << "\n";
    stream.flush();
}

}  // namespace

int runTableMonitor(const TaskQuery& query, int interval, const DataPaths& paths,
                    const MonitorConnection& connection, std::ostream& out, std::ostream& err) {
    Session s;
    s.connection = connection;
    s.log_state.follow = true;
    s.w.paths = paths;
    s.facts.directory = paths.directory;
    // Taken before the reading: a change while it reads is seen at the next pass.
    s.w.stamps = stampStateFiles(paths);
    const ReadStatus status = loadWorkunits(paths, s.w.list, out, err);
    if (status != ReadStatus::kOk) return readFailed(status, err);
    s.w.read_time = currentTime();
    s.state = initialState(query);
    installSignalHandlers();
    Outcome outcome = Outcome::kInterrupted;
    if (pendingSignal() == 0) {
        bool made = false;
        FullScreen screen(made, setUpScreen);
        if (!screen.ok()) {
            err << kNeedsTerminal;
            return 1;
        }
        outcome = runPasses(s, interval);
    }
    writeLines(out, s.out_lines);
    writeLines(err, s.err_lines);
    xmlCleanupParser();
    switch (outcome) {
        case Outcome::kQuit:
            return 0;
        case Outcome::kReadFailed:
            return readFailed(s.w.failure, err);
        case Outcome::kInterrupted:
            break;
    }
    endBySignal();
    return 130;
}

}  // namespace tovrik

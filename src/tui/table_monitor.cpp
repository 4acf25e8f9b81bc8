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
#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/disk_usage.h"
#include "read/slot_progress.h"
#include "read/xml_input.h"
#include "tui/grid_tab.h"
#include "tui/host_tab.h"
#include "tui/screen.h"
#include "tui/table_monitor_screen.h"
#include "tui/table_monitor_state.h"
#include "views/host_view.h"
#include "views/project_table.h"
#include "views/terminal.h"
#include "views/transfer_table.h"

namespace tovrik {
namespace {

using Clock = std::chrono::steady_clock;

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

// What the monitor holds between passes.
struct Session {
    DataPaths paths;
    WorkunitList list;
    StateFileStamps stamps;  // of the state files as they were before the last reading
    int64_t read_time = 0;
    ReadStatus failure = ReadStatus::kOk;
    TaskModel model;
    MonitorTab tab = MonitorTab::kTasks;
    TableState state;  // of the Tasks tab
    TableFrame frame;
    GridTabState projects_state, transfers_state;
    GridTab projects, transfers;
    HostTabState host_state;
    std::vector<std::string> host_lines;
    // The disk is walked for the Host tab only, and at most once a minute: a big host's
    // projects hold many files.
    std::optional<DiskReport> disk;
    Clock::time_point disk_time;
    MonitorFacts facts;
    // The readers' messages, held back until the screen is left.
    std::vector<std::string> out_lines, err_lines;
};

// A pass: the state file is read again when it has changed (or when asked to), else the slot
// files of the tasks the client has in slots; then the model is built anew.
bool pass(Session& s, bool read_state) {
    const StateFileStamps stamps = stampStateFiles(s.paths);
    std::ostringstream out, err;
    if (read_state || stamps != s.stamps) {
        WorkunitList fresh;
        s.failure = reloadWorkunits(s.paths, fresh, out, err);
        holdDistinctLines(s.out_lines, out.str());
        holdDistinctLines(s.err_lines, err.str());
        if (s.failure != ReadStatus::kOk) return false;
        s.list = std::move(fresh);
        s.stamps = stamps;
        s.read_time = currentTime();
    } else {
        for (size_t i = 0; i < workunitCount(s.list); ++i) {
            wu& record = s.list.records[i];
            if (record.active_task_state >= 0) updateProgress(record, s.paths.slots, err);
        }
        holdDistinctLines(s.err_lines, err.str());
    }
    s.model = buildTaskModel(s.list, clientRunning(s.paths.directory), currentTime());
    return true;
}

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

std::string countText(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the shown tab lists, made anew from the model: a tab that is not shown costs nothing.
void buildShownTab(Session& s) {
    switch (s.tab) {
        case MonitorTab::kTasks:
            s.frame = buildFrame(s.model, s.state, s.facts.colour);
            return;
        case MonitorTab::kProjects: {
            s.projects.tab = MonitorTab::kProjects;
            s.projects.grid = projectGridFor(s.model, screenSize().width);
            size_t suspended = 0, no_new = 0;
            for (const Project& project : s.list.projects) {
                suspended += project.suspended_via_gui ? 1 : 0;
                no_new += project.dont_request_more_work ? 1 : 0;
            }
            s.projects.summary = countText(s.list.projects.size(), "project", "projects") + ", " +
                                 std::to_string(suspended) + " suspended, " +
                                 std::to_string(no_new) + " without new tasks";
            s.projects.empty = "No projects are attached.";
            selectGridRows(s.projects, s.projects_state);
            return;
        }
        case MonitorTab::kTransfers: {
            s.transfers.tab = MonitorTab::kTransfers;
            s.transfers.grid = transferGrid(s.model);
            size_t uploads = 0;
            for (const Transfer& transfer : s.list.transfers) uploads += transfer.is_upload;
            s.transfers.summary = countText(s.list.transfers.size(), "transfer", "transfers") +
                                  ": " + std::to_string(uploads) + " up, " +
                                  std::to_string(s.list.transfers.size() - uploads) + " down";
            s.transfers.empty = "No file transfers.";
            selectGridRows(s.transfers, s.transfers_state);
            return;
        }
        case MonitorTab::kHost: {
            if (!s.disk || Clock::now() - s.disk_time > std::chrono::minutes(1)) {
                std::ostringstream warnings;
                s.disk = measureDiskReport(s.paths.directory, s.list, warnings);
                s.disk_time = Clock::now();
                holdDistinctLines(s.err_lines, warnings.str());
            }
            s.host_lines = hostText(s.model, *s.disk);
            return;
        }
    }
}

std::vector<PaintedRow> shownScreen(Session& s, ScreenSize size) {
    switch (s.tab) {
        case MonitorTab::kTasks:
            settleSelection(s.state, s.model, s.frame, listRows(size));
            return monitorScreen(s.model, s.state, s.frame, s.facts, size);
        case MonitorTab::kProjects:
            settleGridSelection(s.projects_state, s.projects, size);
            return gridScreen(s.projects, s.projects_state, s.model, s.facts, size);
        case MonitorTab::kTransfers:
            settleGridSelection(s.transfers_state, s.transfers, size);
            return gridScreen(s.transfers, s.transfers_state, s.model, s.facts, size);
        case MonitorTab::kHost:
            return hostScreen(s.host_lines, s.host_state, s.model, s.facts, size);
    }
    return {};
}

// The key for the shown tab, unless it switches tabs: while a text is typed every key is its.
KeyAction applyShownKey(Session& s, KeyPress key, ScreenSize size) {
    const bool editing = (s.tab == MonitorTab::kTasks && s.state.editing) ||
                         (s.tab == MonitorTab::kProjects && s.projects_state.editing) ||
                         (s.tab == MonitorTab::kTransfers && s.transfers_state.editing);
    if (!editing) {
        if (const auto tab = tabOfKey(s.tab, key)) {
            s.tab = *tab;
            return KeyAction::kReselect;
        }
    }
    switch (s.tab) {
        case MonitorTab::kTasks:
            return applyKey(s.state, key, s.model, s.frame, size);
        case MonitorTab::kProjects:
            return applyGridKey(s.projects_state, key, s.projects, size);
        case MonitorTab::kTransfers:
            return applyGridKey(s.transfers_state, key, s.transfers, size);
        case MonitorTab::kHost:
            return applyHostKey(s.host_state, key, s.host_lines.size(), size);
    }
    return KeyAction::kNone;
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
            if (!pass(s, read_state)) return Outcome::kReadFailed;
            read_state = false;
            next = Clock::now() + std::chrono::seconds(interval);
            s.facts.read_time = s.read_time;
            buildShownTab(s);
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
                break;
            case KeyAction::kReselect:
                buildShownTab(s);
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

int runTableMonitor(const TaskQuery& query, int interval, const DataPaths& paths, std::ostream& out,
                    std::ostream& err) {
    Session s;
    s.paths = paths;
    s.facts.directory = paths.directory;
    // Taken before the reading: a change while it reads is seen at the next pass.
    s.stamps = stampStateFiles(paths);
    const ReadStatus status = loadWorkunits(paths, s.list, out, err);
    if (status != ReadStatus::kOk) return readFailed(status, err);
    s.read_time = currentTime();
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
            return readFailed(s.failure, err);
        case Outcome::kInterrupted:
            break;
    }
    endBySignal();
    return 130;
}

}  // namespace tovrik

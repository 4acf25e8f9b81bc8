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
#include "read/disk_usage.h"
#include "read/xml_input.h"
#include "rpc/client_session.h"
#include "tui/grid_tab.h"
#include "tui/lines_tab.h"
#include "tui/log_tab.h"
#include "tui/monitor_actions.h"
#include "tui/monitor_findings.h"
#include "tui/monitor_pass.h"
#include "tui/screen.h"
#include "tui/table_monitor_screen.h"
#include "tui/table_monitor_state.h"
#include "views/credit_view.h"
#include "views/doctor_input.h"
#include "views/host_view.h"
#include "views/notices_view.h"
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
    HostWatch w;  // the data directory, its last reading and the tasks
    MonitorTab tab = MonitorTab::kTasks;
    TableState state;  // of the Tasks tab
    TableFrame frame;
    GridTabState projects_state, transfers_state;
    GridTab projects, transfers;
    GridTabState notices_state;
    GridTab notices;
    LinesTabState host_state, credit_state, log_state, doctor_state;
    LinesTab host, credit, log, doctor;
    // The doctor's findings, looked for at the start, at r and every five minutes: they read
    // the recent event log, the job logs and the disk.
    std::vector<Finding> findings;
    std::optional<Clock::time_point> findings_time;
    int64_t findings_at = 0;
    LogTabData log_data;
    // The disk is walked for the Host tab only, and at most once a minute: a big host's
    // projects hold many files. The statistics and notices files change as seldom.
    std::optional<DiskReport> disk;
    Clock::time_point disk_time, credit_time, notices_time;
    bool credit_read = false, notices_read = false;
    MonitorFacts facts;
    // The action keys: the client's port and password file, what waits for an answer, and
    // whether an action was sent, so that the next pass comes soon and shows its effect.
    MonitorConnection connection;
    ActionState actions;
    bool acted = false;
    // The readers' messages, held back until the screen is left.
    std::vector<std::string> out_lines, err_lines;
};

// A pass: see watchPass. The readers' messages are held.
PassOutcome pass(Session& s, bool read_state) {
    std::ostringstream out, err;
    PassOutcome outcome = watchPass(s.w, read_state, currentTime(), out, err);
    holdDistinctLines(s.out_lines, out.str());
    holdDistinctLines(s.err_lines, err.str());
    if (outcome.change != PassChange::kFailed &&
        (!s.findings_time || Clock::now() - *s.findings_time > std::chrono::minutes(5))) {
        s.findings =
            readFindings(s.w.paths, s.w.list, "auto", "boinc-client.service", s.w.model.now);
        s.findings_time = Clock::now();
        s.findings_at = s.w.model.now;
        s.facts.findings = findingsCount(s.findings);
    }
    return outcome;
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
            s.frame = buildFrame(s.w.model, s.state, s.facts.colour);
            return;
        case MonitorTab::kProjects: {
            s.projects.tab = MonitorTab::kProjects;
            s.projects.grid = projectGridFor(s.w.model, screenSize().width);
            for (GridRow& row : s.projects.grid.rows)
                for (std::string& line : projectFindingLines(s.findings, row.cells[0]))
                    row.details.push_back(std::move(line));
            size_t suspended = 0, no_new = 0;
            for (const Project& project : s.w.list.projects) {
                suspended += project.suspended_via_gui ? 1 : 0;
                no_new += project.dont_request_more_work ? 1 : 0;
            }
            s.projects.summary = countText(s.w.list.projects.size(), "project", "projects") + ", " +
                                 std::to_string(suspended) + " suspended, " +
                                 std::to_string(no_new) + " without new tasks";
            s.projects.empty = "No projects are attached.";
            s.projects.keys =
                "q quit  ? keys  1-8 tabs  s/S sort  / find  Enter details  u/z/n act";
            selectGridRows(s.projects, s.projects_state);
            return;
        }
        case MonitorTab::kTransfers: {
            s.transfers.tab = MonitorTab::kTransfers;
            s.transfers.grid = transferGrid(s.w.model);
            for (GridRow& row : s.transfers.grid.rows)
                for (std::string& line : transferFindingLines(s.findings, row.cells[0], row.key))
                    row.details.push_back(std::move(line));
            size_t uploads = 0;
            for (const Transfer& transfer : s.w.list.transfers) uploads += transfer.is_upload;
            s.transfers.summary = countText(s.w.list.transfers.size(), "transfer", "transfers") +
                                  ": " + std::to_string(uploads) + " up, " +
                                  std::to_string(s.w.list.transfers.size() - uploads) + " down";
            s.transfers.empty = "No file transfers.";
            s.transfers.keys = "q quit  ? keys  1-8 tabs  s/S sort  / find  Enter details  t retry";
            selectGridRows(s.transfers, s.transfers_state);
            return;
        }
        case MonitorTab::kHost: {
            if (!s.disk || Clock::now() - s.disk_time > std::chrono::minutes(1)) {
                std::ostringstream warnings;
                s.disk = measureDiskReport(s.w.paths.directory, s.w.list, warnings);
                s.disk_time = Clock::now();
                holdDistinctLines(s.err_lines, warnings.str());
            }
            s.host = {MonitorTab::kHost, hostText(s.w.model, *s.disk), "",
                      "q quit  ? keys  1-8 tabs  Up/Down scroll  r read", ""};
            return;
        }
        case MonitorTab::kLog:
            // Only what was appended since the last pass is read.
            updateLog(s.log_data, s.w.paths.directory);
            s.log = {MonitorTab::kLog, logLines(s.log_data, s.log_state.text),
                     s.log_state.follow ? "  following" : "",
                     "q quit  ? keys  1-8 tabs  PgUp/PgDn scroll  End follow  / find",
                     s.log_data.problem.empty() ? "No message" : s.log_data.problem};
            return;
        case MonitorTab::kCredit: {
            if (s.credit_read && Clock::now() - s.credit_time < std::chrono::minutes(1)) return;
            s.credit_read = true;
            s.credit_time = Clock::now();
            const CreditRead credit = readCredit(s.w.paths.directory, s.w.list.projects);
            ChartStyle style;
            style.blocks = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
            style.width = screenSize().width;
            std::ostringstream text;
            printCredit(text, credit, utcDays(currentTime(), 30), style);
            std::vector<std::string> lines;
            std::istringstream split(text.str());
            for (std::string line; std::getline(split, line);) lines.push_back(line);
            s.credit = {MonitorTab::kCredit, std::move(lines), "",
                        "q quit  ? keys  1-8 tabs  Up/Down scroll  r read", "No credit statistics"};
            return;
        }
        case MonitorTab::kDoctor:
            s.doctor = {MonitorTab::kDoctor, doctorLines(s.findings, screenSize().width),
                        "  looked at " + clockText(s.findings_at),
                        "q quit  ? keys  1-8 tabs  Up/Down scroll  r look again", ""};
            return;
        case MonitorTab::kNotices:
            if (!s.notices_read || Clock::now() - s.notices_time > std::chrono::minutes(1)) {
                s.notices_read = true;
                s.notices_time = Clock::now();
                s.notices.tab = MonitorTab::kNotices;
                const NoticesRead read = readNotices(s.w.paths.directory);
                s.notices.grid = noticesGrid(read);
                s.notices.summary = countText(read.notices.size(), "notice", "notices") +
                                    " of the projects' news; the client's own are not kept on disk";
                s.notices.empty = read.folder ? "No notice in notices/"
                                              : "No notices/ folder: the client fetched no news";
                s.notices.keys = "q quit  ? keys  1-8 tabs  s/S sort  / find  Enter details";
            }
            selectGridRows(s.notices, s.notices_state);
            return;
    }
}

std::vector<PaintedRow> tabScreen(Session& s, ScreenSize size) {
    switch (s.tab) {
        case MonitorTab::kTasks:
            settleSelection(s.state, s.w.model, s.frame, listRows(size));
            s.state.details_findings.clear();
            if (s.state.view == MonitorView::kDetails)
                if (const Task* task = taskNamed(s.w.model, s.state.selected))
                    s.state.details_findings = taskFindingLines(
                        s.findings, projectText(s.w.model, *task), s.state.selected);
            return monitorScreen(s.w.model, s.state, s.frame, s.facts, size);
        case MonitorTab::kProjects:
            settleGridSelection(s.projects_state, s.projects, size);
            return gridScreen(s.projects, s.projects_state, s.w.model, s.facts, size);
        case MonitorTab::kTransfers:
            settleGridSelection(s.transfers_state, s.transfers, size);
            return gridScreen(s.transfers, s.transfers_state, s.w.model, s.facts, size);
        case MonitorTab::kHost:
            return linesTabScreen(s.host, s.host_state, s.w.model, s.facts, size);
        case MonitorTab::kLog:
            return linesTabScreen(s.log, s.log_state, s.w.model, s.facts, size);
        case MonitorTab::kCredit:
            return linesTabScreen(s.credit, s.credit_state, s.w.model, s.facts, size);
        case MonitorTab::kNotices:
            settleGridSelection(s.notices_state, s.notices, size);
            return gridScreen(s.notices, s.notices_state, s.w.model, s.facts, size);
        case MonitorTab::kDoctor:
            return linesTabScreen(s.doctor, s.doctor_state, s.w.model, s.facts, size);
    }
    return {};
}

// The shown tab's rows, its keys row giving way to a question, a prompt or an outcome.
std::vector<PaintedRow> shownScreen(Session& s, ScreenSize size) {
    std::vector<PaintedRow> rows = tabScreen(s, size);
    std::string note = actionPrompt(s.actions);
    if (note.empty()) note = s.actions.status;
    if (!note.empty() && rows.size() == size.height && size.height > 1)
        rows.back() = plainRow(Paint::kHeader, printable(note), size.width);
    return rows;
}

// Sends an action through a session of its own: the monitor never holds a connection between
// actions, and never waits on the client longer than a few seconds.
KeyAction perform(Session& s, const MonitorAction& action) {
    ClientSession session;
    session.connection.limits.timeout_ms = 3000;
    std::string error;
    if (!openSession(session, s.w.paths.directory, s.connection.port, s.connection.password_file,
                     error)) {
        s.actions.status = "not sent (" + action.what + "): " + error;
        return KeyAction::kNone;
    }
    const auto refused = operationError(session, action.body);
    s.actions.status =
        refused ? "not done (" + action.what + "): " + *refused : "done: " + action.what;
    s.acted = true;
    return KeyAction::kReadNow;
}

// The action the key asks of the shown tab's selected row, if any.
std::optional<MonitorAction> rowAction(const Session& s, char key) {
    switch (s.tab) {
        case MonitorTab::kTasks:
            if (const Task* task = taskNamed(s.w.model, s.state.selected))
                return taskAction(s.w.model, *task, key);
            return std::nullopt;
        case MonitorTab::kProjects:
            for (const Project& project : s.w.list.projects)
                if (project.master_url == s.projects_state.selected)
                    return projectAction(project, key);
            return std::nullopt;
        case MonitorTab::kTransfers:
            for (const Transfer& transfer : s.w.list.transfers)
                if (transfer.name == s.transfers_state.selected &&
                    transfer.project < s.w.list.projects.size())
                    return transferAction(s.w.list.projects[transfer.project], transfer, key);
            return std::nullopt;
        default:
            break;
    }
    return std::nullopt;
}

// The key for the shown tab, unless it answers a question or a prompt, asks for an action, or
// switches tabs: while a text is typed every key is its.
KeyAction applyShownKey(Session& s, KeyPress key, ScreenSize size) {
    if (s.actions.asking) {
        const MonitorAction action = *s.actions.asking;
        s.actions.asking.reset();
        if (key.key == Key::kChar && (key.ch == 'y' || key.ch == 'Y')) return perform(s, action);
        s.actions.status = "not sent: " + action.what;
        return KeyAction::kNone;
    }
    if (s.actions.mode != ModePrompt::kNone) {
        if (const auto action = modeKey(s.actions, key)) return perform(s, *action);
        return KeyAction::kNone;
    }
    s.actions.status.clear();
    const bool editing = (s.tab == MonitorTab::kTasks && s.state.editing) ||
                         (s.tab == MonitorTab::kProjects && s.projects_state.editing) ||
                         (s.tab == MonitorTab::kTransfers && s.transfers_state.editing) ||
                         (s.tab == MonitorTab::kNotices && s.notices_state.editing) ||
                         (s.tab == MonitorTab::kLog && s.log_state.editing);
    if (!editing) {
        if (const auto tab = tabOfKey(s.tab, key)) {
            s.tab = *tab;
            return KeyAction::kReselect;
        }
        if (key.key == Key::kChar && key.ch == 'm') {
            s.actions.mode = ModePrompt::kResource;
            return KeyAction::kNone;
        }
        if (key.key == Key::kChar)
            if (auto action = rowAction(s, key.ch)) {
                if (!action->ask) return perform(s, *action);
                s.actions.asking = std::move(*action);
                return KeyAction::kNone;
            }
    }
    switch (s.tab) {
        case MonitorTab::kTasks:
            return applyKey(s.state, key, s.w.model, s.frame, size);
        case MonitorTab::kProjects:
            return applyGridKey(s.projects_state, key, s.projects, size);
        case MonitorTab::kTransfers:
            return applyGridKey(s.transfers_state, key, s.transfers, size);
        case MonitorTab::kHost:
            return applyLinesKey(s.host_state, key, s.host.lines.size(), size);
        case MonitorTab::kLog:
            return applyLinesKey(s.log_state, key, s.log.lines.size(), size);
        case MonitorTab::kCredit:
            return applyLinesKey(s.credit_state, key, s.credit.lines.size(), size);
        case MonitorTab::kNotices:
            return applyGridKey(s.notices_state, key, s.notices, size);
        case MonitorTab::kDoctor:
            return applyLinesKey(s.doctor_state, key, s.doctor.lines.size(), size);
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
            const PassOutcome outcome = pass(s, read_state);
            if (outcome.change == PassChange::kFailed) return Outcome::kReadFailed;
            read_state = false;
            next = Clock::now() + std::chrono::seconds(interval);
            s.facts.read_time = s.w.read_time;
            // The Tasks tab changes only the rows of the tasks that changed; the other tabs are
            // small, or show times that move on with the present second.
            if (s.tab != MonitorTab::kTasks || outcome.change == PassChange::kAll)
                buildShownTab(s);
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

// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_session.h"

#include <langinfo.h>

#include <cstring>
#include <sstream>

#include "core/timefmt.h"
#include "rpc/client_session.h"
#include "tui/monitor_findings.h"
#include "tui/screen.h"
#include "views/credit_view.h"
#include "views/doctor_input.h"
#include "views/host_view.h"
#include "views/notices_view.h"
#include "views/project_table.h"
#include "views/transfer_table.h"

namespace tovrik {
namespace {

using Clock = MonitorClock;

// Joins the count with the singular or the plural word: a count of 1 gives "1 project", while 0 or
// 3 take the plural, as in "3 projects".
std::string countText(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Paints the shown tab from what buildShownTab last made. The tabs with a selection settle it
// first, against the rows the present size leaves, so that the selected row is one that can be
// shown.
std::vector<PaintedRow> tabScreen(Session& s, ScreenSize size) {
    switch (s.tab) {
        case MonitorTab::kTasks:
            settleSelection(s.state, s.w.model, s.frame, listRows(size));
            // Cleared at every paint, so findings for one task never stay on screen for another
            // task or in the list view. They are filled again only in the details view, for the
            // task the selection still names.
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
    // Reached only for a value none of the cases names: the screen is then empty.
    return {};
}

// Sends an action through a session of its own: the monitor never holds a connection between
// actions, and never waits on the client longer than a few seconds.
KeyAction perform(Session& s, const MonitorAction& action) {
    ClientSession session;
    session.connection.limits.timeout_ms = 3000;
    std::string error;
    // When no session opens, nothing reaches the client. The status names the action and the
    // error, and kNone asks for no early pass, since nothing changed.
    if (!openSession(session, s.w.paths.directory, s.connection.port, s.connection.password_file,
                     error)) {
        s.actions.status = "not sent (" + action.what + "): " + error;
        return KeyAction::kNone;
    }
    // operationError gives a message only when the client refused. Either way the request reached
    // it, so acted is set, and kReadNow asks for a pass at once to show the effect.
    const auto refused = operationError(session, action.body);
    s.actions.status =
        refused ? "not done (" + action.what + "): " + *refused : "done: " + action.what;
    s.acted = true;
    return KeyAction::kReadNow;
}

// The action the key asks of the shown tab's selected row, if any.
std::optional<MonitorAction> rowAction(const Session& s, char key) {
    // Only the Tasks, Projects and Transfers tabs have row actions; a key on any other tab asks
    // for none.
    switch (s.tab) {
        case MonitorTab::kTasks:
            if (const Task* task = taskNamed(s.w.model, s.state.selected))
                return taskAction(s.w.model, *task, key);
            return std::nullopt;
        case MonitorTab::kProjects:
            // The first project whose master URL equals the selection decides; when none does,
            // there is no action.
            for (const Project& project : s.w.list.projects)
                if (project.master_url == s.projects_state.selected)
                    return projectAction(project, key);
            return std::nullopt;
        case MonitorTab::kTransfers:
            // A transfer names its project by index. One whose index is past the end of the
            // project list is passed over rather than indexed, and the search goes on to later
            // transfers of the same name.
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

}  // namespace

PassOutcome monitorPass(Session& s, bool read_state) {
    // The readers write into strings, which are then held as distinct lines: a message repeated at
    // every pass is held once.
    std::ostringstream out, err;
    PassOutcome outcome = watchPass(s.w, read_state, currentTime(), out, err);
    holdDistinctLines(s.out_lines, out.str());
    holdDistinctLines(s.err_lines, err.str());
    // The findings are looked for at the first pass that does not fail, and again once more than
    // five minutes of the steady clock have passed. A failed pass keeps the old findings and their
    // time.
    if (outcome.change != PassChange::kFailed &&
        (!s.findings_time || Clock::now() - *s.findings_time > std::chrono::minutes(5))) {
        s.findings =
            readFindings(s.w.paths, s.w.list, "auto", "boinc-client.service", s.w.model.now);
        s.findings_time = Clock::now();
        // findings_at is the model's second, for the Doctor tab's "looked at" note. findings_time
        // is on the steady clock, which does not go back when the wall clock does.
        s.findings_at = s.w.model.now;
        s.facts.findings = findingsCount(s.findings);
    }
    return outcome;
}

// What the shown tab lists, made anew from the model: a tab that is not shown costs nothing.
void buildShownTab(Session& s, ScreenSize size) {
    // Only the tab on screen is made anew. The others keep what they last made, until they are
    // shown again.
    switch (s.tab) {
        case MonitorTab::kTasks:
            s.frame = buildFrame(s.w.model, s.state, s.facts.colour);
            return;
        case MonitorTab::kProjects: {
            s.projects.tab = MonitorTab::kProjects;
            s.projects.grid = projectGridFor(s.w.model, size.width);
            // Each row gets the findings that match its first cell, as extra detail lines.
            for (GridRow& row : s.projects.grid.rows)
                for (std::string& line : projectFindingLines(s.findings, row.cells[0]))
                    row.details.push_back(std::move(line));
            // With 3 projects, one of them suspended, the summary reads "3 projects, 1 suspended,
            // 0 without new tasks".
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
            // Runs after the grid is rebuilt, so that the selection kept in the state is applied
            // to the rows just made.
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
            // A bool adds 0 or 1. Downloads are the remainder: 5 transfers with 2 uploads give "5
            // transfers: 2 up, 3 down".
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
            // The disk is walked on the first build and then only when more than a minute has
            // passed; between walks the old report is reused. The walk's warnings join the held
            // error lines.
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
            // The note reads "following" only while following. The last text is the log reader's
            // problem when it has one, else "No message".
            s.log = {MonitorTab::kLog, logLines(s.log_data, s.log_state.text),
                     s.log_state.follow ? "  following" : "",
                     "q quit  ? keys  1-8 tabs  PgUp/PgDn scroll  End follow  / find",
                     s.log_data.problem.empty() ? "No message" : s.log_data.problem};
            return;
        case MonitorTab::kCredit: {
            // Within a minute of the last reading, the tab keeps what it has. A resize within that
            // minute therefore keeps the chart at its old width.
            if (s.credit_read && Clock::now() - s.credit_time < std::chrono::minutes(1)) return;
            s.credit_read = true;
            s.credit_time = Clock::now();
            const CreditRead credit = readCredit(s.w.paths.directory, s.w.list.projects);
            ChartStyle style;
            // Block characters are used only when the locale's character set is named exactly
            // "UTF-8".
            style.blocks = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
            style.width = size.width;
            std::ostringstream text;
            printCredit(text, credit, utcDays(currentTime(), 30), style);
            std::vector<std::string> lines;
            std::istringstream split(text.str());
            // The printed chart is split at newlines into the tab's lines.
            for (std::string line; std::getline(split, line);) lines.push_back(line);
            s.credit = {MonitorTab::kCredit, std::move(lines), "",
                        "q quit  ? keys  1-8 tabs  Up/Down scroll  r read", "No credit statistics"};
            return;
        }
        case MonitorTab::kDoctor:
            // Made anew at every build, from the findings held, with the time they were looked
            // for.
            s.doctor = {MonitorTab::kDoctor, doctorLines(s.findings, size.width),
                        "  looked at " + clockText(s.findings_at),
                        "q quit  ? keys  1-8 tabs  Up/Down scroll  r look again", ""};
            return;
        case MonitorTab::kNotices:
            // Notices are read again at most once a minute. The selection is still applied at
            // every build.
            if (!s.notices_read || Clock::now() - s.notices_time > std::chrono::minutes(1)) {
                s.notices_read = true;
                s.notices_time = Clock::now();
                s.notices.tab = MonitorTab::kNotices;
                const NoticesRead read = readNotices(s.w.paths.directory);
                s.notices.grid = noticesGrid(read);
                s.notices.summary = countText(read.notices.size(), "notice", "notices") +
                                    " of the projects' news; the client's own are not kept on disk";
                // The empty text tells a notices folder with nothing in it apart from no folder at
                // all.
                s.notices.empty = read.folder ? "No notice in notices/"
                                              : "No notices/ folder: the client fetched no news";
                s.notices.keys = "q quit  ? keys  1-8 tabs  s/S sort  / find  Enter details";
            }
            selectGridRows(s.notices, s.notices_state);
            return;
    }
}

// The shown tab's rows, its keys row giving way to a question, a prompt or an outcome.
std::vector<PaintedRow> shownScreen(Session& s, ScreenSize size) {
    std::vector<PaintedRow> rows = tabScreen(s, size);
    std::string note = actionPrompt(s.actions);
    // A pending prompt has the row before the outcome of the last action.
    if (note.empty()) note = s.actions.status;
    // The last row is replaced only when the tab filled the whole height and there are at least
    // two rows. A one-row screen keeps its only row.
    if (!note.empty() && rows.size() == size.height && size.height > 1)
        rows.back() = plainRow(Paint::kHeader, printable(note), size.width);
    return rows;
}

// The key for the shown tab, unless it answers a question or a prompt, asks for an action, or
// switches tabs: while a text is typed every key is its.
KeyAction applyShownKey(Session& s, KeyPress key, ScreenSize size) {
    // While a question waits, the next key answers it and the question is dropped. Only y or Y
    // sends the action; any other key cancels it, and the status says so.
    if (s.actions.asking) {
        const MonitorAction action = *s.actions.asking;
        s.actions.asking.reset();
        if (key.key == Key::kChar && (key.ch == 'y' || key.ch == 'Y')) return perform(s, action);
        s.actions.status = "not sent: " + action.what;
        return KeyAction::kNone;
    }
    // While a mode prompt is open, every key goes to it. An action is sent only when modeKey
    // completes one.
    if (s.actions.mode != ModePrompt::kNone) {
        if (const auto action = modeKey(s.actions, key)) return perform(s, *action);
        return KeyAction::kNone;
    }
    // Any other key clears the last outcome, so an outcome stays on screen until the next key.
    s.actions.status.clear();
    // The Host, Credit and Doctor tabs never take typed text, so they are left out.
    const bool editing = (s.tab == MonitorTab::kTasks && s.state.editing) ||
                         (s.tab == MonitorTab::kProjects && s.projects_state.editing) ||
                         (s.tab == MonitorTab::kTransfers && s.transfers_state.editing) ||
                         (s.tab == MonitorTab::kNotices && s.notices_state.editing) ||
                         (s.tab == MonitorTab::kLog && s.log_state.editing);
    // Tab switches, m and row actions are checked before the tab's own keys, so these keys shadow
    // the tab's. While text is typed, they are not checked at all.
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
                // An action that asks first is held and waits for y; the rest are sent at once.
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

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// What the table monitor holds between passes, and what a pass, a key and a screen make of it:
// every tab, the doctor's findings, the action keys. The curses drawing and the key wait are
// table_monitor.cpp's; nothing here uses curses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/findings.h"
#include "read/disk_usage.h"
#include "tui/grid_tab.h"
#include "tui/keys.h"
#include "tui/lines_tab.h"
#include "tui/log_tab.h"
#include "tui/monitor_actions.h"
#include "tui/monitor_pass.h"
#include "tui/table_monitor.h"
#include "tui/table_monitor_screen.h"
#include "tui/table_monitor_state.h"

namespace tovrik {

using MonitorClock = std::chrono::steady_clock;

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
    std::optional<MonitorClock::time_point> findings_time;
    int64_t findings_at = 0;
    LogTabData log_data;
    // The disk is walked for the Host tab only, and at most once a minute: a big host's
    // projects hold many files. The statistics and notices files change as seldom.
    std::optional<DiskReport> disk;
    MonitorClock::time_point disk_time, credit_time, notices_time;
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

// A pass: see watchPass; the readers' messages are held, and the doctor's findings looked for
// again when five minutes have passed.
PassOutcome monitorPass(Session& s, bool read_state);

// What the shown tab lists, made anew from the model: a tab that is not shown costs nothing.
void buildShownTab(Session& s, ScreenSize size);

// The shown tab's rows, its keys row giving way to a question, a prompt or an outcome.
std::vector<PaintedRow> shownScreen(Session& s, ScreenSize size);

// The key for the shown tab, unless it answers a question or a prompt, asks for an action, or
// switches tabs: while a text is typed every key is its.
KeyAction applyShownKey(Session& s, KeyPress key, ScreenSize size);

}  // namespace tovrik

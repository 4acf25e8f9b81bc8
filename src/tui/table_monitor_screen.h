// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor's screen: its rows from the top, as painted texts. Nothing here uses
// curses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/task.h"
#include "tui/painted_row.h"
#include "tui/table_monitor_state.h"

namespace tovrik {

// What the title row tells besides the state's sort and filter.
struct MonitorFacts {
    std::string directory;
    int64_t read_time = 0;  // when the state file was last read
    bool colour = false;    // paint by status; without it every task row is plain
    std::string findings;   // the doctor's count of problems and warnings; empty for none
};

// The texts of a title row: tovrik and the tab, the data directory, the client and its run
// modes when they are not "always", what the tab's view is, the time of the last reading. On a
// narrow screen the directory gives way first, from its head, then the time, then the run modes.
struct TitleParts {
    std::string head, directory, client, modes, view, read;
};
TitleParts titleParts(MonitorTab tab, const TaskModel& model, const MonitorFacts& facts,
                      std::string view);
std::string fitTitle(const TitleParts& parts, size_t width);
PaintedRow titleRow(const std::string& text, size_t width);

// "12:03:04" in local time; "-" for no time.
std::string clockText(int64_t time);
// "client: running", "client: not running", "client: unknown".
std::string clientText(std::optional<bool> running);

// A screen that lists lines below its title from the first one shown, with the keys that go
// back on its last row: the details, the keys.
std::vector<PaintedRow> linesScreen(PaintedRow title, const std::vector<Segment>& lines,
                                    size_t first, ScreenSize size);

// The lines of ?: every key of the monitor.
std::vector<Segment> keyLines();

// The rows of the screen from the top, none wider than the screen.
std::vector<PaintedRow> monitorScreen(const TaskModel& model, const TableState& state,
                                      const TableFrame& frame, const MonitorFacts& facts,
                                      ScreenSize size);

}  // namespace tovrik

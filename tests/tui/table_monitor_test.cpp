// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor's selection, keys, filters and rows, on models built in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "test_support.h"
#include "tui/table_monitor_screen.h"
#include "tui/table_monitor_state.h"

namespace tovrik {
namespace {

using testing::listOf;

constexpr int64_t kNow = 1797088493;   // 2026-12-12T15:14:53Z
constexpr ScreenSize kScreen{80, 24};  // 20 rows of the list

// TZ is set to UTC so that the date cells and the read time in the title match the expected text.
class TableMonitorView : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// A task of a project; deadlines grow with the number, so that the deadline order is the
// number order among tasks that do not run.
wu task(int number, int32_t state, uint32_t project) {
    wu record = newWu();
    record.name = "wu_" + std::to_string(100 + number);
    record.actname = record.name + "_0";
    // The project number picks the application name: 0 gives alpha_app, anything else beta_app.
    record.app_name = project == 0 ? "alpha_app" : "beta_app";
    record.app_version = "100";
    record.state = state;
    record.project = project;
    // Each number adds a minute to a deadline one day after kNow, so deadlines are distinct and
    // rise with the number.
    record.report_deadline = kNow + 86400 + number * 60;
    return record;
}

// A running task is always in project 0, with state 2, active task state 1 and 600 s of CPU.
wu running(int number, float progress) {
    wu record = task(number, 2, 0);
    record.in_progress = true;
    record.active_task_state = 1;
    record.current_progress = progress;
    record.cpu_used = 600;
    return record;
}

// count tasks: every fifth finished (ready to report), the rest queued; tasks 1 and 2 run.
WorkunitList host(int count) {
    std::vector<wu> records;
    for (int n = 0; n < count; ++n) {
        if (n == 1 || n == 2)
            records.push_back(running(n, n * 10.0f));
        else
            records.push_back(task(n, n % 5 == 4 ? 5 : 2, n % 2));
    }
    WorkunitList list = listOf(records);
    // The project numbers 0 and 1 in the records index this vector.
    list.projects = {{"https://alpha.example/", "Alpha", false, false},
                     {"https://beta.example/", "Beta", false, false}};
    return list;
}

// Holds the list, model, table state and frame together, as a monitor loop does, so that the tests
// can change the list or press keys and then read the screen.
struct Monitor {
    WorkunitList list;
    TaskModel model;
    TableState state;
    TableFrame frame;
    ScreenSize size = kScreen;
    bool colour = true;

    explicit Monitor(WorkunitList l, TaskQuery query = {})
        : list(std::move(l)), state(initialState(query)) {
        rebuild();
    }
    // The order matters: the model is built from the list, the frame from the model and the state,
    // and only then is the selection settled against both and against the rows that fit on the
    // screen.
    void rebuild() {
        model = buildTaskModel(list, true, kNow);
        frame = buildFrame(model, state, colour);
        settleSelection(state, model, frame, listRows(size));
    }
    // The frame is built again only when applyKey returns kReselect, which sort and filter keys
    // do; the selection is settled after every key so that it stays on a shown task.
    KeyAction press(KeyPress key) {
        const KeyAction action = applyKey(state, key, model, frame, size);
        if (action == KeyAction::kReselect) frame = buildFrame(model, state, colour);
        settleSelection(state, model, frame, listRows(size));
        return action;
    }
    // Presses each character as a key and returns only the action of the last one.
    KeyAction type(const std::string& keys) {
        KeyAction action = KeyAction::kNone;
        for (const char ch : keys) action = press({Key::kChar, ch});
        return action;
    }
    // Names in screen order: frame.shown holds indexes into model.tasks.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const size_t i : frame.shown) names.push_back(recordOf(model, model.tasks[i]).name);
        return names;
    }
    // A fixed directory and clock keep the title text predictable across tests.
    std::vector<PaintedRow> screen() const {
        return monitorScreen(model, state, frame, {"/var/lib/boinc-client", kNow, colour, ""},
                             size);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (const PaintedRow& row : screen()) texts.push_back(row.text());
        return texts;
    }
    // The name in the Task column of the selected row.
    std::string selectedRow() const {
        // Returns the whole text of the first row marked as selected, or an empty string when no
        // row is.
        for (const PaintedRow& row : screen())
            if (row.selected) return row.text();
        return "";
    }
};

// There are 50 tasks and 20 list rows: PageDown moves 20 rows (1 to 21 to 41) and stops at 49,
// PageUp from 49 goes to 29, and g, G, Home and End go to the two ends.
TEST_F(TableMonitorView, MovingKeysStayInsideTheList) {
    Monitor m(host(50));
    m.size = {120, 24};  // 20 rows of the list, wide enough for the names
    ASSERT_EQ(m.names().size(), 50u);
    const std::string first = m.names().front(), last = m.names().back();
    // The selection is kept as the result name, which is the record name with "_0" added.
    EXPECT_EQ(m.state.selected, first + "_0");
    struct Case {
        KeyPress key;
        size_t row;
    } cases[] = {
        {{Key::kUp}, 0},        {{Key::kChar, 'j'}, 1},  {{Key::kDown}, 2},
        {{Key::kChar, 'k'}, 1}, {{Key::kPageDown}, 21},  {{Key::kPageDown}, 41},
        {{Key::kPageDown}, 49}, {{Key::kDown}, 49},      {{Key::kPageUp}, 29},
        {{Key::kChar, 'g'}, 0}, {{Key::kChar, 'G'}, 49}, {{Key::kHome}, 0},
        {{Key::kEnd}, 49},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.press(c.key), KeyAction::kNone);
        EXPECT_EQ(m.state.selected_row, c.row);
        EXPECT_EQ(m.state.selected, m.names()[c.row] + "_0");
        // The selection is always on the screen.
        EXPECT_LE(m.state.top, c.row);
        EXPECT_LT(c.row, m.state.top + listRows(m.size));
    }
    // After End, top is 50 - 20 = 30, so the last task sits on the bottom row.
    EXPECT_EQ(m.state.top, 30u);  // End: the last task on the last row, no empty rows below
    EXPECT_NE(m.selectedRow().find(last), std::string::npos);
    m.press({Key::kHome});
    EXPECT_EQ(m.state.top, 0u);
    EXPECT_NE(m.selectedRow().find(first), std::string::npos);
}

// The selection is held by result name, so cycling the sort with s, reversing it with S, or
// rebuilding from a list in reverse order all leave the same task selected.
TEST_F(TableMonitorView, SelectionFollowsItsTaskAcrossSortsAndReadings) {
    Monitor m(host(12));
    m.press({Key::kEnd});
    const std::string chosen = m.state.selected;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.type("s"), KeyAction::kReselect);
        EXPECT_EQ(m.state.selected, chosen);
    }
    m.type("S");
    EXPECT_EQ(m.state.selected, chosen);
    // A new reading in which the task stands elsewhere.
    std::vector<wu> records = testing::members(m.list);
    std::reverse(records.begin(), records.end());
    m.list = listOf(records);
    // listOf does not carry the projects over, so they are taken from host(0).
    m.list.projects = host(0).projects;
    m.rebuild();
    EXPECT_EQ(m.state.selected, chosen);
    EXPECT_EQ(m.names()[m.state.selected_row] + "_0", chosen);
}

// In deadline order the running wu_102 and wu_101 come first, then the queued tasks by number, so
// three presses of Down reach wu_103 on row 3.
TEST_F(TableMonitorView, TaskThatLeavesHandsTheSelectionToItsNeighbour) {
    Monitor m(host(10));  // by deadline: wu_102, wu_101 run, then wu_100, wu_103, ...
    ASSERT_EQ(m.names()[3], "wu_103");
    for (int i = 0; i < 3; ++i) m.press({Key::kDown});
    ASSERT_EQ(m.state.selected, "wu_103_0");
    std::vector<wu> records = testing::members(m.list);
    // Removing wu_103 moves wu_104 up to row 3, and the selection goes to it.
    records.erase(records.begin() + 3);
    m.list = listOf(records);
    m.rebuild();
    EXPECT_EQ(m.state.selected, "wu_104_0");  // the one that took its row
    // The last task leaves: the one above it is selected.
    m.press({Key::kEnd});
    records = testing::members(m.list);
    // Removing the last task, wu_109, leaves no row below it, so the task above it, wu_108, is
    // selected.
    records.pop_back();
    m.list = listOf(records);
    m.rebuild();
    EXPECT_EQ(m.state.selected, "wu_108_0");
}

// The loop runs one step more than there are sort keys, to show that the cycle comes back to
// deadline; the name is read between "sort: " and the next double space.
TEST_F(TableMonitorView, SortKeysCycleAndAreNamedInTheTitle) {
    Monitor m(host(6));
    std::vector<std::string> named;
    for (size_t i = 0; i <= std::size(kSortKeys); ++i) {
        const std::string title = m.rows()[0];
        const size_t at = title.find("sort: ");
        ASSERT_NE(at, std::string::npos) << title;
        named.push_back(title.substr(at + 6, title.find("  ", at) - at - 6));
        m.type("s");
    }
    EXPECT_EQ(named, (std::vector<std::string>{"deadline", "remaining", "progress", "project",
                                               "status", "task", "received", "deadline"}));
    // Sorting by task is set directly and the model rebuilt, then S must give exactly the reverse
    // order, with "reversed" in the title.
    m.state.query.sort = SortKey::kTask;
    m.rebuild();
    const std::vector<std::string> ascending = m.names();
    m.type("S");
    std::vector<std::string> reversed = m.names();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, ascending);
    EXPECT_NE(m.rows()[0].find("sort: task reversed"), std::string::npos);
}

// The filter starts at all, so f steps to in progress, then not finished (which drops the finished
// wu_104 and wu_109), then back to all.
TEST_F(TableMonitorView, FiltersStepThroughAllInProgressAndNotFinished) {
    Monitor m(host(10));
    const struct {
        const char* name;
        std::vector<std::string> shown;
    } steps[] = {
        {"in progress", {"wu_102", "wu_101"}},
        {"not finished",
         {"wu_102", "wu_101", "wu_100", "wu_103", "wu_105", "wu_106", "wu_107", "wu_108"}},
        {"all",
         {"wu_102", "wu_101", "wu_100", "wu_103", "wu_104", "wu_105", "wu_106", "wu_107", "wu_108",
          "wu_109"}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(m.type("f"), KeyAction::kReselect);
        EXPECT_EQ(m.names(), step.shown);
        EXPECT_NE(m.rows()[0].find(std::string("filter: ") + step.name), std::string::npos);
    }
    // The counts stay those of every task.
    EXPECT_EQ(m.frame.total, 10u);
}

// / starts editing, and the text matches regardless of case, since "BETA" finds the Beta tasks;
// while editing, q is added to the text, so "BETAq" matches nothing.
TEST_F(TableMonitorView, SlashKeepsTasksHoldingTheText) {
    Monitor m(host(10));
    m.type("/");
    EXPECT_TRUE(m.state.editing);
    m.type("BETA");  // project Beta: the odd tasks; q while typing is text, not quit
    EXPECT_EQ(m.names(), (std::vector<std::string>{"wu_103", "wu_105", "wu_107", "wu_109"}));
    EXPECT_EQ(m.type("q"), KeyAction::kReselect);
    EXPECT_TRUE(m.names().empty());
    // Row 3, the first list row, shows the empty notice, and the bottom row shows the text being
    // typed followed by the cursor mark.
    EXPECT_EQ(m.rows()[3], "No task to show: f or Esc shows more");
    EXPECT_EQ(m.rows()[23], "Find: BETAq_  (Enter keeps, Esc clears)");
    // Backspace drops the q, and Enter keeps the filter and leaves editing; the title then shows
    // the text in quotes.
    m.press({Key::kBackspace});
    m.press({Key::kEnter});
    EXPECT_FALSE(m.state.editing);
    EXPECT_EQ(m.names().size(), 4u);
    EXPECT_NE(m.rows()[0].find("filter: all \"BETA\""), std::string::npos);
    m.type("wu_107");  // not typing any more: these are keys (j moves, 1 0 7 nothing)
    EXPECT_EQ(m.names().size(), 4u);
    // Escape outside editing clears the kept text, and all 10 tasks show again.
    m.press({Key::kEscape});
    EXPECT_EQ(m.names().size(), 10u);
    m.type("/");
    // The text also matches the result name, here wu_109_0.
    m.type("109_0");  // the result name
    EXPECT_EQ(m.names(), std::vector<std::string>{"wu_109"});
    m.press({Key::kEscape});
    EXPECT_FALSE(m.state.editing);
    EXPECT_EQ(m.names().size(), 10u);
}

// Enter on the selected row opens its details: each row from index 2 is a label padded to 21
// characters followed by ": ", so Project is at 2 + 9 = 11.
TEST_F(TableMonitorView, DetailsKeysAndQuitFromEveryView) {
    Monitor m(host(5));
    m.press({Key::kDown});  // wu_101, running
    EXPECT_EQ(m.press({Key::kEnter}), KeyAction::kNone);
    EXPECT_EQ(m.state.view, MonitorView::kDetails);
    std::vector<std::string> rows = m.rows();
    const std::vector<std::string> labels = {"Name",
                                             "Application",
                                             "App Version",
                                             "Progress",
                                             "Wu Started",
                                             "CPU Time",
                                             "Est. Time Remaining",
                                             "Est. Completion Time",
                                             "Report Deadline",
                                             "Project",
                                             "Status",
                                             "Resources",
                                             "Elapsed",
                                             "Received",
                                             "Last Checkpoint",
                                             "Exit Status",
                                             "Slot",
                                             "Result",
                                             "Workunit"};
    ASSERT_GE(rows.size(), 2 + labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(rows[2 + i].substr(0, 23),
                  (labels[i] + std::string(21, ' ')).substr(0, 21) + ": ");
    EXPECT_EQ(rows[2], "Name                 : wu_101");
    EXPECT_EQ(rows[5], "Progress             : 10.00%");
    EXPECT_EQ(rows[11], "Project              : Alpha (https://alpha.example/)");
    EXPECT_EQ(rows[12], "Status               : Running");
    EXPECT_EQ(rows[19], "Result               : wu_101_0");
    EXPECT_EQ(rows.back(), "Esc back  q quit");
    m.press({Key::kEscape});
    EXPECT_EQ(m.state.view, MonitorView::kTable);
    // ? opens the key list, and Enter returns to the table.
    m.type("?");
    EXPECT_EQ(m.state.view, MonitorView::kKeys);
    EXPECT_EQ(m.rows()[2].substr(0, 16), "Up/Down, k/j    ");
    m.press({Key::kEnter});
    EXPECT_EQ(m.state.view, MonitorView::kTable);
    // q quits from every view; r asks for a reading now from the table and details views but does
    // nothing in the key list.
    for (const MonitorView view :
         {MonitorView::kTable, MonitorView::kDetails, MonitorView::kKeys}) {
        m.state.view = view;
        EXPECT_EQ(m.type("q"), KeyAction::kQuit);
        EXPECT_EQ(m.type("r"), view == MonitorView::kKeys ? KeyAction::kNone : KeyAction::kReadNow);
    }
}

// A 130-character result name must be wrapped over several rows, each within 80 columns; joining
// the rows gives back the whole name after its label.
TEST_F(TableMonitorView, DetailsShowALongNameWholeInTheRowsItTakes) {
    WorkunitList list = host(3);
    const std::string name =
        "h1_0123.45_O3aC01Cl1In0__O3MDFV2_VAF_0123.45Hz_1234_" + std::string(60, 'x') + "_tail_0";
    setActname(list, list.records[1], name);
    Monitor m(std::move(list));
    m.size = {80, 40};
    m.rebuild();
    // /tail filters down to the one task; the first Enter keeps the filter and the second opens
    // its details.
    m.type("/tail");
    m.press({Key::kEnter});
    m.press({Key::kEnter});
    ASSERT_EQ(m.state.view, MonitorView::kDetails);
    const std::vector<std::string> rows = m.rows();
    std::string joined;
    for (const std::string& row : rows) {
        EXPECT_LE(displayWidth(row), 80u);
        joined += row;
    }
    EXPECT_NE(joined.find("Result               : " + name), std::string::npos);
}

// Removing wu_102, whose details are open, returns to the table and selects wu_101, which takes
// its row.
TEST_F(TableMonitorView, DetailsOfATaskThatLeavesGoBackToTheTable) {
    Monitor m(host(5));
    m.press({Key::kEnter});
    ASSERT_EQ(m.state.view, MonitorView::kDetails);
    std::vector<wu> records = testing::members(m.list);
    records.erase(records.begin() + 2);  // wu_102, the first in the deadline order
    m.list = listOf(records);
    m.rebuild();
    EXPECT_EQ(m.state.view, MonitorView::kTable);
    EXPECT_EQ(m.state.selected, "wu_101_0");
}

// At each size the screen has one row per terminal row, none wider than the terminal, and the
// title is painted across the full width.
TEST_F(TableMonitorView, ScreenRowsAtEachSize) {
    Monitor m(host(30));
    for (const ScreenSize size : {ScreenSize{80, 24}, ScreenSize{120, 40}, ScreenSize{40, 8}}) {
        m.size = size;
        m.rebuild();
        const std::vector<PaintedRow> screen = m.screen();
        ASSERT_EQ(screen.size(), size.height);
        for (const PaintedRow& row : screen) EXPECT_LE(displayWidth(row.text()), size.width);
        EXPECT_EQ(screen[0].segments[0].paint, Paint::kTitle);
        EXPECT_EQ(displayWidth(screen[0].text()), size.width);  // reverse video to the edge
        const std::vector<std::string> rows = m.rows();
        EXPECT_EQ(rows[0].rfind("tovrik Tasks  ", 0), 0u) << rows[0];
        // At 40 columns every name is down to a character, the headers too.
        EXPECT_EQ(rows[2].rfind(size.width >= 80 ? "Project" : "\u2026", 0), 0u) << rows[2];
        // One row per task, as many as fit, in the table's order: each task has a deadline of
        // its own.
        const size_t list_rows = std::min<size_t>(30, size.height - 4);
        for (size_t r = 0; r < list_rows; ++r) {
            const wu& record = recordOf(m.model, m.model.tasks[m.frame.shown[r]]);
            // Without the year when the room is short; the task's name whole, as it is short.
            const std::string shown =
                size.width < 80 ? "" : dateCell(record.report_deadline).substr(5);
            EXPECT_NE(rows[3 + r].find(shown), std::string::npos) << rows[3 + r];
            if (size.width >= 80) {
                EXPECT_NE(rows[3 + r].find(record.actname), std::string::npos) << rows[3 + r];
            }
        }
        // Rows between the last task and the bottom row are empty, and the bottom row holds the
        // key hints.
        for (size_t r = 3 + list_rows; r + 1 < size.height; ++r) EXPECT_EQ(rows[r], "");
        EXPECT_EQ(rows.back().rfind("q quit", 0), 0u);
    }
    m.size = {120, 40};
    const std::vector<std::string> rows = m.rows();
    std::string title =
        "tovrik Tasks  /var/lib/boinc-client  client: running  sort: deadline  filter: all  read "
        "15:14:53";
    // The title is padded with spaces to the full 120 columns.
    EXPECT_EQ(rows[0], title + std::string(120 - title.size(), ' '));
    // The 30 tasks are 2 running, 6 finished (numbers 4, 9, 14, 19, 24 and 29) and 22 queued; at
    // 120 columns the counts use the long labels and the total.
    EXPECT_EQ(rows[1],
              "2 running, 0 waiting, 22 ready to start, 0 suspended, 6 uploading/ready to report, "
              "0 errors/aborted, 0 late  (30 tasks)");
    m.size = {80, 24};
    // At 80 columns the counts use the short labels and drop the total.
    EXPECT_EQ(m.rows()[1],
              "2 running, 0 waiting, 22 ready, 0 suspended, 6 to report, 0 failed, 0 late");
    m.size = {120, 40};
    // After f only the 2 running tasks show, so the row ends with "(2 of 30 shown)".
    m.type("f");
    EXPECT_EQ(
        m.rows()[1],
        "2 running, 0 waiting, 22 ready, 0 suspended, 6 to report, 0 failed, 0 late  (2 of 30 "
        "shown)");
}

// Below 40×8 the screen is a single row: kLargerTerminal cut to the width, so it is empty at width
// 0.
TEST_F(TableMonitorView, SmallerThanFortyByEightSaysSo) {
    Monitor m(host(3));
    for (const ScreenSize size :
         {ScreenSize{39, 24}, ScreenSize{80, 7}, ScreenSize{1, 1}, ScreenSize{0, 0}}) {
        m.size = size;
        const std::vector<std::string> rows = m.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], std::string(kLargerTerminal).substr(0, size.width));
    }
}

// As the title gets narrower, the directory and read time go first, then the run modes when the
// sort and filter text grows, and at 47 columns the text is cut short; at 146 columns every part
// fits. The title lambda strips the padding at the end.
TEST_F(TableMonitorView, NarrowTitleGivesUpTheTimeThenTheRunModes) {
    WorkunitList list = host(3);
    list.client.run_request = 2;
    list.client.gpu_run_request = 3;
    Monitor m(std::move(list));
    const auto title = [&](size_t width) {
        m.size = {width, 24};
        const std::string row = m.rows()[0];
        return row.substr(0, row.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(title(86),
              "tovrik Tasks  client: running  run: auto  GPU: never  sort: deadline  filter: all");
    m.type("S");
    m.type("ff");
    EXPECT_EQ(title(86),
              "tovrik Tasks  client: running  sort: deadline reversed  filter: not finished");
    EXPECT_EQ(title(47), "tovrik Tasks  client: running  sort: deadline r");
    EXPECT_EQ(title(146),
              "tovrik Tasks  /var/lib/boinc-client  client: running  run: auto  GPU: never  sort: "
              "deadline reversed  filter: not finished  read 15:14:53");
}

// A 100-character directory is cut from the left with an ellipsis, keeping its end, so that the
// title fills exactly 86 columns.
TEST_F(TableMonitorView, LongDirectoryGivesWayInTheTitle) {
    Monitor m(host(3));
    const std::string directory = "/srv/" + std::string(100, 'd') + "/boinc";
    const std::vector<PaintedRow> rows =
        monitorScreen(m.model, m.state, m.frame, {directory, kNow, true, ""}, {86, 24});
    const std::string title = rows[0].text();
    EXPECT_EQ(displayWidth(title), 86u);
    EXPECT_EQ(title,
              "tovrik Tasks  \u2026dddd/boinc  client: running  sort: deadline  filter: all  read "
              "15:14:53");
}

// wu_101 runs with a deadline 10 s away and is late, record 0 becomes a computation error, and
// wu_104 is finished.
TEST_F(TableMonitorView, PaintsByStatusOnlyWithColour) {
    WorkunitList list = host(5);
    list.records[1].report_deadline = kNow + 10;  // running, done long after it
    list.records[0].state = 3;                    // a computation error
    for (const bool colour : {true, false}) {
        Monitor m(list);
        m.colour = colour;
        m.size = {120, 24};
        m.rebuild();
        std::vector<PaintedRow> screen = m.screen();
        // Returns the first screen row that contains the name, and records a failure when there is
        // none.
        const auto row = [&](const std::string& name) {
            for (const PaintedRow& r : screen)
                if (r.text().find(name) != std::string::npos) return r;
            ADD_FAILURE() << name;
            return PaintedRow{};
        };
        const PaintedRow late = row("wu_101"), failed = row("wu_100"), finished = row("wu_104");
        if (colour) {
            // With colour, the late row is split into three segments, and the middle one is the
            // deadline in the late paint.
            ASSERT_EQ(late.segments.size(), 3u);
            EXPECT_EQ(late.segments[0].paint, Paint::kRunning);
            EXPECT_EQ(late.segments[1].paint, Paint::kLate);
            EXPECT_EQ(late.segments[1].text, "2026-12-12 15:15");
            EXPECT_EQ(failed.segments[0].paint, Paint::kFailed);
            EXPECT_EQ(finished.segments[0].paint, Paint::kFinished);
        } else {
            // Without colour, each row is one plain segment, and the late deadline is marked with
            // " !" instead.
            for (const PaintedRow& r : {late, failed, finished}) {
                ASSERT_EQ(r.segments.size(), 1u);
                EXPECT_EQ(r.segments[0].paint, Paint::kPlain);
            }
            EXPECT_NE(late.text().find("2026-12-12 15:15 !"), std::string::npos);
        }
        // The counts row is the same with or without colour: wu_103 is the only task ready to
        // start.
        const std::string counts = m.rows()[1];
        EXPECT_EQ(counts,
                  "2 running, 0 waiting, 1 ready to start, 0 suspended, 1 uploading/ready to "
                  "report, 1 errors/aborted, 1 late  (5 tasks)");
    }
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The tabs of the table monitor: the keys that switch them, and a grid tab's selection, sort,
// text filter, details and rows, on the Projects tab of a model built in memory.
#include "tui/grid_tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"
#include "views/project_table.h"

namespace tovrik {
namespace {

constexpr int64_t kNow = 1797088493;
constexpr ScreenSize kScreen{80, 12};  // 8 rows of the list

// Digit keys choose a tab directly, while Tab and BackTab step through the tabs in a cycle that
// wraps between Doctor and Tasks. '9' and letters give no tab.
TEST(MonitorTabs, NumbersTabAndShiftTabSwitch) {
    const struct {
        MonitorTab from;
        KeyPress key;
        std::optional<MonitorTab> to;
    } cases[] = {
        {MonitorTab::kTasks, {Key::kChar, '2'}, MonitorTab::kProjects},
        {MonitorTab::kProjects, {Key::kChar, '1'}, MonitorTab::kTasks},
        {MonitorTab::kTasks, {Key::kTab}, MonitorTab::kProjects},
        {MonitorTab::kProjects, {Key::kTab}, MonitorTab::kTransfers},
        {MonitorTab::kHost, {Key::kTab}, MonitorTab::kLog},
        {MonitorTab::kNotices, {Key::kTab}, MonitorTab::kDoctor},
        {MonitorTab::kDoctor, {Key::kTab}, MonitorTab::kTasks},  // round again
        {MonitorTab::kTasks, {Key::kBackTab}, MonitorTab::kDoctor},
        {MonitorTab::kTasks, {Key::kChar, '8'}, MonitorTab::kDoctor},
        {MonitorTab::kTasks, {Key::kChar, '4'}, MonitorTab::kHost},
        {MonitorTab::kTasks, {Key::kChar, '9'}, std::nullopt},
        {MonitorTab::kTasks, {Key::kChar, 's'}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tabOfKey(c.from, c.key), c.to) << c.key.ch;
}

// Projects with 0, 1, ... tasks: project p has p tasks, the first of them running.
WorkunitList projects(int count) {
    // Project p gets p tasks, so projects(4) holds 0+1+2+3 = 6 records. Within each project, task
    // 0 is the one marked in progress.
    std::vector<wu> records;
    for (int p = 0; p < count; ++p)
        for (int t = 0; t < p; ++t) {
            wu record = newWu();
            record.name = "wu_" + std::to_string(p) + "_" + std::to_string(t);
            record.actname = record.name + "_0";
            record.state = 2;
            record.project = static_cast<uint32_t>(p);
            // Every deadline is one day, 86400 s, after kNow.
            record.report_deadline = kNow + 86400;
            if (t == 0) {
                record.in_progress = true;
                record.active_task_state = 1;
            }
            records.push_back(record);
        }
    WorkunitList list = testing::listOf(records);
    for (int p = 0; p < count; ++p)
        list.projects.push_back({"https://p" + std::to_string(p) + ".example/",
                                 "Project " + std::to_string(p), p == 2, p == 3});
    return list;
}

struct Tab {
    WorkunitList list;
    TaskModel model;
    GridTab tab;
    GridTabState state;
    ScreenSize size = kScreen;

    explicit Tab(WorkunitList l) : list(std::move(l)) { rebuild(); }
    // The order matters: the model is built from the list, the grid from the model, then the shown
    // rows are selected (filtered and sorted), and finally the selection is settled within them.
    void rebuild() {
        model = buildTaskModel(list, true, kNow);
        tab.grid = projectGrid(model, false);
        tab.empty = "No projects are attached.";
        selectGridRows(tab, state);
        settleGridSelection(state, tab, kScreen);
    }
    void press(KeyPress key) {
        // Only kReselect reruns the filter and sort. The selection is settled after every key so
        // that it stays within shown.
        if (applyGridKey(state, key, tab, kScreen) == KeyAction::kReselect)
            selectGridRows(tab, state);
        settleGridSelection(state, tab, kScreen);
    }
    void type(const std::string& keys) {
        for (const char c : keys) press({Key::kChar, c});
    }
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (const PaintedRow& row : gridScreen(tab, state, model, {"/data", kNow, true, ""}, size))
            texts.push_back(row.text());
        return texts;
    }
    std::string selectedName() const {
        // selected_row indexes shown, which in turn maps to a grid row; cell 0 of that row is the
        // project name.
        return tab.grid.rows[tab.shown[state.selected_row]].cells[0];
    }
};

// The cells of a screen row, as two spaces or more part them.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    size_t at = 0;
    // Cells are split on runs of two or more spaces, so a single space stays inside a cell;
    // "Project 0  3, 1 running" gives two cells. Trailing spaces make find_first_not_of return
    // npos, which ends the loop.
    while (at < row.size()) {
        const size_t gap = row.find("  ", at);
        cells.push_back(row.substr(at, gap - at));
        if (gap == std::string::npos) break;
        at = row.find_first_not_of(' ', gap);
    }
    return cells;
}

TEST(ProjectsTab, RowsCountTasksAndSayTheClientsWords) {
    Tab t(projects(4));
    // At 120 columns every column fits. Row 0 is the title, row 2 the header, and rows 3 to 6 are
    // projects 0 to 3.
    t.size = {120, 12};
    const std::vector<std::string> rows = t.rows();
    EXPECT_EQ(rows[0].rfind("tovrik Projects  /data  client: running  sort: none", 0), 0u)
        << rows[0];
    EXPECT_EQ(cellsOf(rows[2]).front(), "Project");
    EXPECT_NE(rows[2].find("Tasks"), std::string::npos);
    EXPECT_EQ(cellsOf(rows[3]).front(), "Project 0");
    EXPECT_NE(rows[5].find("Suspended by user"), std::string::npos) << rows[5];
    EXPECT_NE(rows[6].find("Won't get new tasks"), std::string::npos) << rows[6];
    EXPECT_NE(rows[6].find("3, 1 running"), std::string::npos) << rows[6];
    EXPECT_EQ(rows.size(), t.size.height);
    for (const std::string& row : rows) EXPECT_LE(displayWidth(row), t.size.width) << row;
}

TEST(ProjectsTab, SortFindAndSelectionFollowTheRow) {
    Tab t(projects(4));
    t.press({Key::kDown});
    t.press({Key::kDown});
    EXPECT_EQ(t.selectedName(), "Project 2");
    // s steps through the columns: the seventh is Tasks. Then reversed.
    t.type("sssssss");
    EXPECT_NE(t.rows()[0].find("sort: Tasks"), std::string::npos) << t.rows()[0];
    t.press({Key::kChar, 'S'});
    // The grid rows are in project order, so sorting by Tasks in reverse (3, 2, 1, 0 tasks) shows
    // the indices 3, 2, 1, 0.
    EXPECT_EQ(t.tab.shown, (std::vector<size_t>{3, 2, 1, 0}));
    EXPECT_EQ(t.selectedName(), "Project 2");  // the selection stays with its row
    EXPECT_NE(t.rows()[0].find("sort: Tasks reversed"), std::string::npos);
    // The / key opens find and "t 3" is typed. Only "Project 3" contains "t 3", so only index 3
    // stays shown.
    t.type("/t 3");
    EXPECT_EQ(t.tab.shown, (std::vector<size_t>{3}));
    EXPECT_EQ(t.rows().back(), "Find: t 3_  (Enter keeps, Esc clears)");
    t.press({Key::kEscape});
    EXPECT_EQ(t.tab.shown.size(), 4u);
    t.type("/nowhere");
    t.press({Key::kEnter});
    // Enter keeps a text that matches nothing, and the first list row then says so.
    EXPECT_EQ(t.rows()[3], "Nothing matches: Esc shows all");
}

TEST(ProjectsTab, DetailsShowTheWholeRowAndEmptyTabSaysSo) {
    Tab t(projects(3));
    // End selects the last row, Project 2, and Enter opens its details, with each label padded to
    // one column.
    t.press({Key::kEnd});
    t.press({Key::kEnter});
    std::vector<std::string> rows = t.rows();
    EXPECT_EQ(rows[2], "Project              : Project 2");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "URL                  : https://p2.example/"),
              rows.end());
    EXPECT_EQ(rows.back().rfind("Esc back", 0), 0u);
    // The project leaves with a new reading: the details give way to the list.
    t.list.projects.pop_back();
    t.rebuild();
    EXPECT_EQ(t.state.view, MonitorView::kTable);
    Tab none(projects(0));
    // With no projects, the empty text stands on row 3, where the first project row would be.
    EXPECT_EQ(none.rows()[3], "No projects are attached.");
}

}  // namespace
}  // namespace tovrik

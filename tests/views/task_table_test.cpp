// SPDX-License-Identifier: GPL-3.0-or-later
// The task table: its cells, the widths that fit a line, and the lines.
#include "views/task_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {
namespace {

TEST(TaskTable, CellsAsPrintfWouldWriteThem) {
    for (const float percent :
         {0.0f, 0.05f, 0.25f, 12.345f, 33.333332f, 99.95f, 99.99f, 100.0f, -0.0f, 1e30f}) {
        char expected[64];
        snprintf(expected, sizeof expected, "%.1f%%", static_cast<double>(percent));
        EXPECT_EQ(percentCell(percent), expected) << percent;
    }
    EXPECT_EQ(percentCell(std::nullopt), "-");
    EXPECT_EQ(percentCell(std::numeric_limits<float>::quiet_NaN()), "-");

    const std::pair<std::optional<double>, const char*> durations[] = {
        {0.0, "0:00:00"},
        {59.9, "0:00:59"},
        {3600, "1:00:00"},
        {86399, "23:59:59"},
        {86400, "1d 00:00:00"},
        {90061, "1d 01:01:01"},
        {-1.0, "-"},
        {std::nullopt, "-"},
        {std::nan(""), "-"},
        {1e30, "-"},
        {40 * 86400.0 + 5, "40d 00:00:05"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(durationCell(seconds), text) << seconds.value_or(-99);
    EXPECT_EQ(dateCell(1797693325), "2026-12-19 15:15");  // TZ=UTC in the tests
    EXPECT_EQ(dateCell(0), "-");
}

Cells cellsOf(std::string project, std::string app, std::string task) {
    return {project, app, "Running", "50.0%", "1:00:00", "1:00:00", "2026-12-19 15:15", task};
}

// What a user on a terminal of each width keeps of a host's table: the task's name at least 20
// columns at 80 and more beyond, then the rest by the stated priority.
TEST(TaskTable, ColumnsGiveWayByPriorityAndTheTaskNameKeepsItsRoom) {
    const std::vector<Cells> rows = {{"Einstein@Home", "Gravitational Wave search O3 1.04",
                                      "Waiting to run", "45.3%", "1d 02:03:04", "3:04:05",
                                      "2026-12-19 15:15",
                                      "h1_0123.45_O3aC01Cl1In0__O3MDFV2_VAF_0123.45Hz_1234_0"}};
    const Widths natural = fitColumns(rows, std::nullopt);
    EXPECT_EQ(lineWidth(natural), 171u);
    EXPECT_EQ(fitColumns(rows, 200).of, natural.of);  // room for all: nothing changes
    const auto P = Column::kProject, A = Column::kApplication, S = Column::kStatus,
               E = Column::kElapsed, R = Column::kRemaining, D = Column::kDeadline,
               T = Column::kTask;
    const struct {
        size_t width;
        std::vector<std::pair<Column, size_t>> widths;
        std::vector<Column> hidden;
        bool short_dates;
        size_t gap;
    } cases[] = {
        // Task gives way first, down to 20 + (width - 80) / 4; Project next, then Application.
        {150, {{T, 37}, {P, 8}, {A, 33}}, {}, false, 2},
        {120, {{T, 30}, {P, 8}, {A, 10}}, {}, false, 2},
        // Application down to 8, Elapsed left out, then the year, the gaps, Status.
        {100, {{T, 25}, {P, 8}, {A, 8}, {D, 16}, {S, 14}}, {E}, false, 2},
        {80, {{T, 20}, {P, 8}, {A, 8}, {D, 11}, {S, 10}}, {E}, true, 1},
        // Remaining goes last of the columns; then the names give way to a character.
        {70, {{T, 20}, {P, 8}, {A, 8}, {S, 10}}, {E, R}, true, 1},
        {40, {{T, 4}, {P, 1}, {A, 1}}, {E, R}, true, 1},
    };
    for (const auto& c : cases) {
        const Widths fit = fitColumns(rows, c.width);
        EXPECT_LE(lineWidth(fit), c.width) << c.width;
        for (const auto& [column, width] : c.widths)
            EXPECT_EQ(fit[static_cast<size_t>(column)], width)
                << c.width << " column " << static_cast<int>(column);
        for (size_t column = 0; column < kColumnCount; ++column) {
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(),
                                          static_cast<Column>(column)) != c.hidden.end();
            EXPECT_EQ(fit.hidden[column], hidden) << c.width << " column " << column;
        }
        EXPECT_EQ(fit.short_dates, c.short_dates) << c.width;
        EXPECT_EQ(fit.gap, c.gap) << c.width;
    }
}

TEST(TaskTable, ANarrowTaskNameKeepsBothEndsAndADeadlineLosesItsYear) {
    const Cells zero = {
        "Einstein@Home", "GW O3 1.04", "Running",          "45.3%",
        "1:00:00",       "3:04:05",    "2026-12-19 15:15", "h1_0123.45_O3aC01Cl1In0__0123_0"};
    Cells one = zero;
    one[static_cast<size_t>(Column::kTask)].back() = '1';
    const Widths fit = fitColumns({zero, one}, 80);
    const std::string first = tableLine(zero, fit, 80);
    const std::string second = tableLine(one, fit, 80);
    EXPECT_NE(first, second);  // the rows are told apart by their ends
    const std::string cut = "h1_0123.45\u20260__0123_0";
    EXPECT_EQ(first.substr(first.size() - cut.size()), cut);
    EXPECT_NE(first.find("12-19 15:15"), std::string::npos);
    EXPECT_EQ(first.find("2026-"), std::string::npos);
    EXPECT_EQ(first.find("1:00:00"), std::string::npos);  // Elapsed left out
    EXPECT_LE(displayWidth(first), 80u);
}

TEST(TaskTable, LinesAlignCutAndStopAtTheLimit) {
    const Cells cells = cellsOf("Pröject", "Application that is long", "task_0");
    Widths widths = fitColumns({cells}, std::nullopt);
    widths[static_cast<size_t>(Column::kApplication)] = 8;
    const std::string line = tableLine(cells, widths);
    EXPECT_EQ(line.substr(0, line.find("Running")), "Pröject  Applica\u2026  ");
    EXPECT_EQ(line.substr(line.size() - 6), "task_0");    // the last column is not padded
    EXPECT_NE(line.find("   50.0%"), std::string::npos);  // numbers to the right
    EXPECT_EQ(displayWidth(line), line.size() - 1 - 2);   // ö is two bytes, … three
    EXPECT_EQ(tableLine(cells, widths, 12), "Pröject  App");
    EXPECT_EQ(displayWidth(tableLine(cells, widths, 30)), 30u);
    const std::string decorated =
        tableLine(cells, widths, std::nullopt,
                  [](Column c, std::string s) { return c == Column::kStatus ? "[" + s + "]" : s; });
    EXPECT_NE(decorated.find("[Running]"), std::string::npos);
}

}  // namespace
}  // namespace tovrik

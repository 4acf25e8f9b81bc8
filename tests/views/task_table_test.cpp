// SPDX-License-Identifier: GPL-3.0-or-later
// The task table: its cells, the widths that fit a line, and the lines.
#include "views/task_table.h"

#include <gtest/gtest.h>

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

size_t lineWidth(const Widths& widths) {
    size_t sum = widths.gap * (kColumnCount - 1);
    for (const size_t w : widths.of) sum += w;
    return sum;
}

TEST(TaskTable, NarrowsTaskAndApplicationFirst) {
    const std::vector<Cells> rows = {
        cellsOf("Project Name", std::string(30, 'a'), std::string(40, 't'))};
    const Widths natural = fitColumns(rows, std::nullopt);
    EXPECT_EQ(natural[static_cast<size_t>(Column::kTask)], 40u);
    EXPECT_EQ(natural.gap, 2u);
    const auto width = [&](const Widths& w, Column c) { return w[static_cast<size_t>(c)]; };

    // Room for everything but some of Task.
    Widths fit = fitColumns(rows, lineWidth(natural) - 10);
    EXPECT_EQ(width(fit, Column::kTask), 30u);
    EXPECT_EQ(width(fit, Column::kApplication), 30u);
    // Task down to 8, then Application.
    fit = fitColumns(rows, lineWidth(natural) - 40);
    EXPECT_EQ(width(fit, Column::kTask), 8u);
    EXPECT_EQ(width(fit, Column::kApplication), 22u);
    // Then the gaps, then both down to a character; Project and Status stay whole.
    fit = fitColumns(rows, 80);
    EXPECT_EQ(fit.gap, 1u);
    EXPECT_EQ(lineWidth(fit), 80u);
    EXPECT_EQ(width(fit, Column::kProject), 12u);
    EXPECT_EQ(width(fit, Column::kStatus), 7u);
    // Too narrow for that: Project goes next, to 8 columns.
    fit = fitColumns(rows, 60);
    EXPECT_EQ(width(fit, Column::kTask), 1u);
    EXPECT_EQ(width(fit, Column::kApplication), 1u);
    EXPECT_EQ(width(fit, Column::kProject), 8u);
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

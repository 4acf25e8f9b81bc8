// SPDX-License-Identifier: GPL-3.0-or-later
// The day chart every charting view uses.

#include "views/chart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tovrik {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kFirst = 1796601600;  // 2026-12-07 00:00 UTC

std::vector<ChartDay> days(const std::vector<std::optional<double>>& values) {
    std::vector<ChartDay> all;
    for (size_t i = 0; i < values.size(); ++i)
        all.push_back({kFirst + static_cast<int64_t>(i) * kDay, values[i]});
    return all;
}

TEST(DayChart, BlocksScaleGapsAndLabels) {
    ChartStyle style;
    style.height = 2;
    // 16 eighths high: 8 → 8 eighths (a full lower cell), 2 → 2, 0 draws nothing, a gap
    // leaves the base line open.
    const auto rows = drawDayChart(days({16, 8, 2, 0, std::nullopt, 1, 16, 4}), style);
    const std::vector<std::string> expected = {
        "16 ┤█     █",
        "   │██▂  ▁█▄",
        " 0 └──── ───",
        "    07     14",
    };
    EXPECT_EQ(rows, expected);
}

TEST(DayChart, AsciiAndNothingToDraw) {
    ChartStyle style;
    style.height = 1;
    style.blocks = false;
    EXPECT_EQ(drawDayChart(days({4, 2, std::nullopt}), style),
              (std::vector<std::string>{"4 +#:", "0 +--", "     09"}));
    // Nothing above 0, NaN and negative values: no bar, no crash.
    const auto rows = drawDayChart(days({0.0, -5.0, std::nan(""), std::nullopt}), style);
    EXPECT_EQ(rows[0], "0 +");
    EXPECT_EQ(rows[1], "0 +---");
}

TEST(DayChart, ThirtyDaysFitEightyColumnsAndOlderDaysGiveWay) {
    std::vector<std::optional<double>> values;
    for (int i = 0; i < 30; ++i) values.push_back(i * 1234.5);
    ChartStyle style;
    const auto rows = drawDayChart(days(values), style);
    ASSERT_EQ(rows.size(), 10u);  // 8 rows, the base line, the labels
    EXPECT_EQ(rows.back(), "        08     15     22     29     05");
    style.width = 20;
    const auto narrow = drawDayChart(days(values), style);
    // "35.8k ┤" takes 7 columns: 12 days are left, the last ones.
    EXPECT_EQ(narrow[8], "    0 └────────────");
    for (const std::string& row : narrow) EXPECT_LE(row.size(), 20u * 3);
}

TEST(DayChart, ScaleNumbers) {
    EXPECT_EQ(chartNumber(0), "0");
    EXPECT_EQ(chartNumber(0.25), "0.25");
    EXPECT_EQ(chartNumber(1.5), "1.5");
    EXPECT_EQ(chartNumber(12.5), "12.5");
    EXPECT_EQ(chartNumber(3), "3");
    EXPECT_EQ(chartNumber(950), "950");
    EXPECT_EQ(chartNumber(12345), "12.3k");
    EXPECT_EQ(chartNumber(41e6), "41.0M");
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// One chart of a value per day for every view that charts: a column a day, several rows tall,
// eight levels a row in block characters (▁▂▃▄▅▆▇█) or in ASCII, the top value as the scale
// at the left, a base line that is left open under a day without data, and the day of the
// month under every 7th day, counted back from the last (and under the first when it fits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

struct ChartDay {
    int64_t start = 0;            // the day's first second
    std::optional<double> value;  // empty: no data that day (a gap, not a zero)
};

struct ChartStyle {
    int height = 8;      // rows of bars
    bool blocks = true;  // block characters; ASCII otherwise
    bool utc = true;     // day labels in UTC, else local time
    size_t width = 80;   // the columns the chart may take: older days go when they do not fit
};

// The rows of the chart, top first, with no line feed. A value at or below 0 draws no bar.
std::vector<std::string> drawDayChart(const std::vector<ChartDay>& days, const ChartStyle& style);

// The scale's number: "3", "950", "12.5", "0.25", "12.3k", "4.1M".
std::string chartNumber(double value);

}  // namespace tovrik

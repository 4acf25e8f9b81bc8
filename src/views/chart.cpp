// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/chart.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/text_format.h"

namespace tovrik {
namespace {

// The index is how many eighths of a row a bar fills, from 0 (blank) to 8 (full); drawDayChart
// clamps every index into 0..8 before it reads the table.
constexpr const char* kBlocks[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// In ASCII a row has two levels: a part ('.') and a whole ('#').
constexpr const char* kAscii[] = {" ", ".", ".", ".", ":", ":", ":", ":", "#"};

std::string dayOfMonth(int64_t time, bool utc) {
    const auto value = static_cast<time_t>(time);
    struct tm date {};
    if (!(utc ? gmtime_r(&value, &date) : localtime_r(&value, &date))) return "??";
    return format("%02d", date.tm_mday);
}

}  // namespace

std::string chartNumber(double value) {
    if (!std::isfinite(value)) return "?";
    const double size = std::fabs(value);
    if (size >= 1e7) return format("%.1fM", value / 1e6);
    if (size >= 1e4) return format("%.1fk", value / 1e3);
    if (value == std::floor(value)) return format("%.0f", value);  // counts of tasks, say
    if (size >= 100) return format("%.0f", value);
    if (size >= 1) return format("%.1f", value);
    if (size == 0) return "0";
    return format("%.2f", value);
}

std::vector<std::string> drawDayChart(const std::vector<ChartDay>& all, const ChartStyle& style) {
    // Heights outside 1..100 are clamped. The top is the largest finite value, or 0 when there is
    // none, and then the scale reads "0".
    const int height = std::clamp(style.height, 1, 100);
    double top = 0;
    for (const ChartDay& day : all)
        if (day.value && std::isfinite(*day.value)) top = std::max(top, *day.value);
    const std::string top_label = chartNumber(top);
    const size_t label = std::max<size_t>(top_label.size(), 1);
    // The scale, a blank and the axis take label + 2 columns; the days what is left.
    const size_t room = style.width > label + 3 ? style.width - label - 3 : 1;
    // Only the newest days that fit are drawn.
    const size_t first = all.size() > room ? all.size() - room : 0;
    const std::vector<ChartDay> days(all.begin() + static_cast<long>(first), all.end());
    const auto& cells = style.blocks ? kBlocks : kAscii;
    const int eighths_high = height * 8;
    std::vector<int> eighths;
    for (const ChartDay& day : days) {
        if (!day.value || !std::isfinite(*day.value) || *day.value <= 0 || top <= 0) {
            eighths.push_back(0);
            continue;
        }
        // A bar's height in eighths, rounded up and at least 1, so any positive value shows.
        // Height 8 gives 64 eighths, and a value of 3 under a top of 12 gives ceil(16) = 16, which
        // is two full rows.
        const double level = std::ceil(*day.value / top * eighths_high);
        eighths.push_back(static_cast<int>(std::clamp(level, 1.0, double(eighths_high))));
    }
    std::vector<std::string> rows;
    for (int row = height - 1; row >= 0; --row) {
        const std::string scale = row == height - 1 ? top_label : "";
        std::string line = std::string(label - scale.size(), ' ') + scale;
        line +=
            style.blocks ? (row == height - 1 ? " ┤" : " │") : (row == height - 1 ? " +" : " |");
        // Each row takes the part of the bar above its own base. Level 16 gives a full cell in
        // rows 0 and 1 and a blank from row 2 up.
        for (const int level : eighths) line += cells[std::clamp(level - row * 8, 0, 8)];
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(std::move(line));
    }
    std::string axis = std::string(label - 1, ' ') + "0" + (style.blocks ? " └" : " +");
    // Only days without data leave the axis open; a day whose value is 0 still gets its base line.
    for (const ChartDay& day : days) axis += day.value ? (style.blocks ? "─" : "-") : " ";
    axis.erase(axis.find_last_not_of(' ') + 1);
    rows.push_back(std::move(axis));
    std::string labels(label + 2, ' ');
    for (size_t i = 0; i < days.size(); ++i) {
        const size_t from_last = days.size() - 1 - i;
        // Every 7th day counted back from the last; the first day too when its label does not
        // run into the next one.
        const bool first = i == 0 && (days.size() - 1) % 7 >= 3;
        if (from_last % 7 != 0 && !first) continue;
        // Pads out to the day's column, so each label starts under its own bar.
        labels.resize(label + 2 + i, ' ');
        labels += dayOfMonth(days[i].start, style.utc);
    }
    labels.erase(labels.find_last_not_of(' ') + 1);
    rows.push_back(std::move(labels));
    return rows;
}

}  // namespace tovrik

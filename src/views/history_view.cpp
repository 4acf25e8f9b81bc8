// SPDX-License-Identifier: GPL-3.0-or-later
// Printing --history as text and as JSON.

#include "views/history_view.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/text_format.h"

namespace tovrik {
namespace {

using Json = nlohmann::ordered_json;

// Four columns that dayChart puts before every chart row, and also takes off the chart's width so
// the indented rows still fit.
constexpr std::string_view kIndent = "    ";

// The calendar date of a time, in UTC or local time; empty when it has none.
bool dateOf(int64_t time, bool utc, struct tm& date) {
    const auto value = static_cast<time_t>(time);
    // The reentrant forms fill the caller's tm rather than a shared static buffer; both return
    // null when the time cannot be broken down, which dateOf passes on as false.
    return utc ? gmtime_r(&value, &date) != nullptr : localtime_r(&value, &date) != nullptr;
}

// Formats the date as year-month-day, or "?" when dateOf fails. tm_year counts from 1900 and
// tm_mon from 0; adding 1900LL widens the year to long long so the sum cannot overflow int and
// matches %lld.
std::string isoDate(int64_t time, bool utc) {
    struct tm date {};
    if (!dateOf(time, utc, date)) return "?";
    return format("%04lld-%02d-%02d", date.tm_year + 1900LL, date.tm_mon + 1, date.tm_mday);
}

// Treats day_starts as day boundaries, so there is one day fewer than entries: 4 starts give 3
// days, while 0 or 1 start gives none.
size_t dayCount(const History& history) {
    return history.day_starts.size() < 2 ? 0 : history.day_starts.size() - 1;
}

// Prints one titled block: totals, then each mean or "-" when its helper returns no value, the
// busiest day's task count, and finally the indented chart rows.
void printFigures(std::ostream& out, const History& history, const std::string& title,
                  const Figures& figures, const std::vector<Figures>& days,
                  const ChartStyle& style) {
    const auto mean = meanElapsed(figures);
    const auto efficiency = meanEfficiency(figures);
    const auto estimate = meanEstimateRatio(figures);
    // Starts at 0, so an empty days list prints "at most 0".
    uint64_t most = 0;
    for (const Figures& day : days) most = std::max(most, day.tasks);
    out << title << "\n"
        << "  Tasks finished     : " << figures.tasks << "\n"
        << "  Elapsed time       : " << historyDuration(figures.elapsed) << " in all, "
        << (mean ? historyDuration(*mean) : "-") << " per task\n"
        << "  CPU efficiency     : " << (efficiency ? format("%.1f %%", *efficiency * 100) : "-")
        << "\n"
        << "  Elapsed / estimate : " << (estimate ? format("%.2f", *estimate) : "-") << "\n"
        << "  Tasks per day      : at most " << most << "\n";
    for (const std::string& row : dayChart(history, days, style)) out << row << "\n";
}

// An empty optional becomes JSON null, so a mean that cannot be taken is not mistaken for zero.
Json orNull(std::optional<double> value) {
    return value ? Json(*value) : Json(nullptr);
}

// The figures shared by project totals, the host total and each day entry; ordered_json keeps the
// keys in the order they are set here.
Json figuresJson(const Figures& figures) {
    Json object;
    object["tasks"] = figures.tasks;
    object["elapsed_seconds"] = figures.elapsed;
    object["mean_elapsed_seconds"] = orNull(meanElapsed(figures));
    object["cpu_seconds"] = figures.cpu;
    object["mean_cpu_efficiency"] = orNull(meanEfficiency(figures));
    object["mean_elapsed_to_estimate"] = orNull(meanEstimateRatio(figures));
    return object;
}

Json daysJson(const History& history, const std::vector<Figures>& days) {
    Json list = Json::array();
    // Bounded by both days.size() and dayCount, so neither days nor day_starts is read past its
    // end; dates are always UTC here, whatever history.utc says.
    for (size_t day = 0; day < days.size() && day < dayCount(history); ++day) {
        Json object;
        object["date"] = isoDate(history.day_starts[day], true);
        object["start"] = history.day_starts[day];
        // update appends the figure keys after date and start, so those two come first in the
        // ordered output.
        object.update(figuresJson(days[day]));
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace

std::string historyDuration(double seconds) {
    const double rounded = std::round(seconds);
    // The negated test also rejects NaN, since every comparison with NaN is false. The constant
    // rounds to 2^63 as a double, so anything strictly below it fits int64_t and the cast is
    // defined.
    if (!(std::fabs(rounded) < 9223372036854775807.0)) return "-";
    const auto whole = static_cast<int64_t>(rounded);
    // The magnitude is negated in unsigned arithmetic, which wraps by rule instead of overflowing.
    const uint64_t size = whole < 0 ? 0 - static_cast<uint64_t>(whole) : whole;
    const char* sign = whole < 0 ? "-" : "";
    // Example: 93784 seconds gives 1 day, 93784/3600 = 26 % 24 = 2 hours, 1563 % 60 = 3 minutes
    // and 4 seconds, printed as "1d 02:03:04".
    const uint64_t days = size / 86400, hours = size / 3600 % 24, mins = size / 60 % 60,
                   secs = size % 60;
    // Under a day the hours are not padded: 3723 seconds prints "1:02:03".
    if (days == 0)
        return format("%s%llu:%02llu:%02llu", sign, static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(mins), static_cast<unsigned long long>(secs));
    return format("%s%llud %02llu:%02llu:%02llu", sign, static_cast<unsigned long long>(days),
                  static_cast<unsigned long long>(hours), static_cast<unsigned long long>(mins),
                  static_cast<unsigned long long>(secs));
}

std::vector<std::string> dayChart(const History& history, const std::vector<Figures>& days,
                                  const ChartStyle& style) {
    std::vector<ChartDay> chart;
    // One chart point per day, pairing its start time with its task count as a double.
    for (size_t day = 0; day < days.size() && day < dayCount(history); ++day)
        chart.push_back({history.day_starts[day], static_cast<double>(days[day].tasks)});
    ChartStyle indented = style;
    // The chart's day labels follow the history's time zone, so they match the heading.
    indented.utc = history.utc;
    // Widths of 4 or less become 1, so subtracting the indent can never wrap the unsigned width.
    indented.width = style.width > kIndent.size() ? style.width - kIndent.size() : 1;
    std::vector<std::string> rows = drawDayChart(chart, indented);
    for (std::string& row : rows) row.insert(0, kIndent);
    return rows;
}

void printHistory(std::ostream& out, const History& history, const ChartStyle& style) {
    // Without a project there is no block to print, so only the one line is written.
    if (history.projects.empty()) {
        out << "no finished tasks recorded\n";
        return;
    }
    const size_t days = dayCount(history);
    // The range runs from the first day's start to the last day's start, each shown in the
    // history's own time zone.
    out << "Tasks finished from " << isoDate(history.day_starts.front(), history.utc) << " to "
        << isoDate(history.day_starts[days - 1], history.utc) << " (" << days
        << (days == 1 ? " day, " : " days, ") << (history.utc ? "UTC" : "local time") << ")\n";
    for (const ProjectHistory& project : history.projects) {
        out << "\n";
        printFigures(out, history, project.source.project, project.total, project.days, style);
    }
    out << "\n";
    // The host's block always comes last, after every project's block.
    printFigures(out, history, "All projects", history.total, history.total_days, style);
}

void printHistoryJson(std::ostream& out, const History& history) {
    const size_t days = dayCount(history);
    Json document;
    document["days"] = days;
    // first_day and last_day are null when no full day is recorded.
    document["first_day"] = days ? Json(isoDate(history.day_starts.front(), true)) : Json(nullptr);
    document["last_day"] = days ? Json(isoDate(history.day_starts[days - 1], true)) : Json(nullptr);
    document["skipped_lines"] = history.skipped;
    document["projects"] = Json::array();
    for (const ProjectHistory& project : history.projects) {
        Json object;
        object["project"] = project.source.project;
        // An empty master URL becomes null rather than an empty string.
        object["project_url"] =
            project.source.master_url.empty() ? Json(nullptr) : Json(project.source.master_url);
        // The client names its logs in ASCII; another file's name is shown mended, as the
        // project's name.
        object["job_log"] =
            project.source.master_url.empty() ? project.source.project : project.source.file_name;
        object.update(figuresJson(project.total));
        object["per_day"] = daysJson(history, project.days);
        document["projects"].push_back(std::move(object));
    }
    Json total = figuresJson(history.total);
    total["per_day"] = daysJson(history, history.total_days);
    document["total"] = std::move(total);
    // Indent 2, ensure_ascii off, and the replace handler swaps invalid UTF-8 for U+FFFD instead
    // of throwing from dump.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

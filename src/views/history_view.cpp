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

constexpr size_t kDaysPerRow = 21;  // three weeks: a row of 12 + 21 * 3 columns
constexpr const char* kBlocks[] = {"  ", "▁▁", "▂▂", "▃▃", "▄▄", "▅▅", "▆▆", "▇▇", "██"};
constexpr const char* kAsciiBars[] = {"  ", "..", "::", "--", "==", "++", "**", "##", "@@"};

// The calendar date of a time, in UTC or local time; empty when it has none.
bool dateOf(int64_t time, bool utc, struct tm& date) {
    const auto value = static_cast<time_t>(time);
    return utc ? gmtime_r(&value, &date) != nullptr : localtime_r(&value, &date) != nullptr;
}

std::string isoDate(int64_t time, bool utc) {
    struct tm date {};
    if (!dateOf(time, utc, date)) return "?";
    return format("%04lld-%02d-%02d", date.tm_year + 1900LL, date.tm_mon + 1, date.tm_mday);
}

std::string dayOfMonth(int64_t time, bool utc) {
    struct tm date {};
    if (!dateOf(time, utc, date)) return "??";
    return format("%02d", date.tm_mday);
}

void trimRight(std::string& text) {
    text.erase(text.find_last_not_of(' ') + 1);
}

size_t dayCount(const History& history) {
    return history.day_starts.size() < 2 ? 0 : history.day_starts.size() - 1;
}

void printFigures(std::ostream& out, const History& history, const std::string& title,
                  const Figures& figures, const std::vector<Figures>& days, bool block_characters) {
    const auto mean = meanElapsed(figures);
    const auto efficiency = meanEfficiency(figures);
    const auto estimate = meanEstimateRatio(figures);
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
    for (const std::string& row : dayChart(history, days, block_characters)) out << row << "\n";
}

Json orNull(std::optional<double> value) {
    return value ? Json(*value) : Json(nullptr);
}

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
    for (size_t day = 0; day < days.size() && day < dayCount(history); ++day) {
        Json object;
        object["date"] = isoDate(history.day_starts[day], true);
        object["start"] = history.day_starts[day];
        object.update(figuresJson(days[day]));
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace

std::string historyDuration(double seconds) {
    const double rounded = std::round(seconds);
    if (!(std::fabs(rounded) < 9223372036854775807.0)) return "-";
    const auto whole = static_cast<int64_t>(rounded);
    const uint64_t size = whole < 0 ? 0 - static_cast<uint64_t>(whole) : whole;
    const char* sign = whole < 0 ? "-" : "";
    const uint64_t days = size / 86400, hours = size / 3600 % 24, mins = size / 60 % 60,
                   secs = size % 60;
    if (days == 0)
        return format("%s%llu:%02llu:%02llu", sign, static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(mins), static_cast<unsigned long long>(secs));
    return format("%s%llud %02llu:%02llu:%02llu", sign, static_cast<unsigned long long>(days),
                  static_cast<unsigned long long>(hours), static_cast<unsigned long long>(mins),
                  static_cast<unsigned long long>(secs));
}

int chartLevel(uint64_t tasks, uint64_t most) {
    if (tasks == 0 || most == 0) return 0;
    const double level = std::ceil(8.0 * static_cast<double>(tasks) / static_cast<double>(most));
    return static_cast<int>(std::clamp(level, 1.0, 8.0));
}

std::vector<std::string> dayChart(const History& history, const std::vector<Figures>& days,
                                  bool block_characters) {
    const size_t count = std::min(days.size(), dayCount(history));
    uint64_t most = 0;
    for (size_t day = 0; day < count; ++day) most = std::max(most, days[day].tasks);
    const auto& bars = block_characters ? kBlocks : kAsciiBars;
    std::vector<std::string> rows;
    for (size_t first = 0; first < count; first += kDaysPerRow) {
        std::string chart = "    " + isoDate(history.day_starts[first], history.utc) + "  ";
        std::string labels(chart.size(), ' ');
        for (size_t day = first; day < count && day < first + kDaysPerRow; ++day) {
            chart += bars[chartLevel(days[day].tasks, most)];
            chart += ' ';
            labels += dayOfMonth(history.day_starts[day], history.utc) + ' ';
        }
        trimRight(chart);
        trimRight(labels);
        rows.push_back(std::move(chart));
        rows.push_back(std::move(labels));
    }
    return rows;
}

void printHistory(std::ostream& out, const History& history, bool block_characters) {
    if (history.projects.empty()) {
        out << "no finished tasks recorded\n";
        return;
    }
    const size_t days = dayCount(history);
    out << "Tasks finished from " << isoDate(history.day_starts.front(), history.utc) << " to "
        << isoDate(history.day_starts[days - 1], history.utc) << " (" << days
        << (days == 1 ? " day, " : " days, ") << (history.utc ? "UTC" : "local time") << ")\n";
    for (const ProjectHistory& project : history.projects) {
        out << "\n";
        printFigures(out, history, project.source.project, project.total, project.days,
                     block_characters);
    }
    out << "\n";
    printFigures(out, history, "All projects", history.total, history.total_days, block_characters);
}

void printHistoryJson(std::ostream& out, const History& history) {
    const size_t days = dayCount(history);
    Json document;
    document["days"] = days;
    document["first_day"] = days ? Json(isoDate(history.day_starts.front(), true)) : Json(nullptr);
    document["last_day"] = days ? Json(isoDate(history.day_starts[days - 1], true)) : Json(nullptr);
    document["skipped_lines"] = history.skipped;
    document["projects"] = Json::array();
    for (const ProjectHistory& project : history.projects) {
        Json object;
        object["project"] = project.source.project;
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
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

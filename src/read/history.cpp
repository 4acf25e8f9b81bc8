// SPDX-License-Identifier: GPL-3.0-or-later
// --history: the window of days and the figures of each project's job log within it.

#include "read/history.h"

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <ostream>

#include "core/task_query.h"

namespace tovrik {
namespace {

constexpr int64_t kDay = 86400;

// A ratio of two finite numbers, kept finite.
double finiteRatio(double numerator, double denominator) {
    // Dividing by a tiny elapsed time or estimate can overflow to infinity; clamping keeps the
    // ratio at ±DBL_MAX, so the saturating sums built from it stay finite.
    return std::clamp(numerator / denominator, -DBL_MAX, DBL_MAX);
}

// Integer division truncates toward zero, so a negative value with a remainder is stepped one
// lower: -1 / 86400 gives -1, not 0, and a time before 1970 still maps to the start of its own
// day.
int64_t floorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::vector<int64_t> utcDayStarts(int64_t now, int days) {
    std::vector<int64_t> starts;
    // Midnight UTC of the day that holds now.
    const int64_t today = floorDiv(now, kDay) * kDay;
    // i runs from days-1 down to -1, giving days+1 bounds: with days 2, today-86400, today and
    // today+86400, the last being the exclusive end of the window.
    for (int64_t i = days - 1; i >= -1; --i) starts.push_back(today - i * kDay);
    return starts;
}

}  // namespace

void addEntry(Figures& figures, const JobLogEntry& entry) {
    figures.tasks = saturatingIncrement(figures.tasks);
    figures.elapsed = saturatingAdd(figures.elapsed, entry.elapsed);
    figures.cpu = saturatingAdd(figures.cpu, entry.cpu);
    // A task with no elapsed time counts in tasks but not toward the efficiency mean, which is why
    // that mean has its own count.
    if (entry.elapsed > 0) {
        figures.efficiency_sum =
            saturatingAdd(figures.efficiency_sum, finiteRatio(entry.cpu, entry.elapsed));
        figures.efficiency_tasks = saturatingIncrement(figures.efficiency_tasks);
    }
    if (entry.estimate > 0) {
        figures.estimate_ratio_sum =
            saturatingAdd(figures.estimate_ratio_sum, finiteRatio(entry.elapsed, entry.estimate));
        figures.estimate_tasks = saturatingIncrement(figures.estimate_tasks);
    }
}

void addFigures(Figures& sum, const Figures& more) {
    sum.tasks = saturatingAdd(sum.tasks, more.tasks);
    sum.elapsed = saturatingAdd(sum.elapsed, more.elapsed);
    sum.cpu = saturatingAdd(sum.cpu, more.cpu);
    sum.efficiency_sum = saturatingAdd(sum.efficiency_sum, more.efficiency_sum);
    sum.efficiency_tasks = saturatingAdd(sum.efficiency_tasks, more.efficiency_tasks);
    sum.estimate_ratio_sum = saturatingAdd(sum.estimate_ratio_sum, more.estimate_ratio_sum);
    sum.estimate_tasks = saturatingAdd(sum.estimate_tasks, more.estimate_tasks);
}

std::optional<double> meanElapsed(const Figures& figures) {
    // With no tasks the mean is empty rather than 0/0.
    if (figures.tasks == 0) return std::nullopt;
    return figures.elapsed / static_cast<double>(figures.tasks);
}

std::optional<double> meanEfficiency(const Figures& figures) {
    if (figures.efficiency_tasks == 0) return std::nullopt;
    return figures.efficiency_sum / static_cast<double>(figures.efficiency_tasks);
}

std::optional<double> meanEstimateRatio(const Figures& figures) {
    if (figures.estimate_tasks == 0) return std::nullopt;
    return figures.estimate_ratio_sum / static_cast<double>(figures.estimate_tasks);
}

std::vector<int64_t> dayStarts(int64_t now, int days, bool utc) {
    // At least one day, so the window always has two bounds.
    days = std::max(days, 1);
    if (utc) return utcDayStarts(now, days);
    const auto value = static_cast<time_t>(now);
    struct tm today {};
    // If the local calendar cannot be had, the window falls back to UTC days.
    if (!localtime_r(&value, &today)) return utcDayStarts(now, days);
    std::vector<int64_t> starts;
    for (int i = days - 1; i >= -1; --i) {
        // mktime carries a day of the month below 1 or past the month's end into the months
        // around it, and with tm_isdst -1 finds whether summer time was in force that day.
        struct tm day {};
        day.tm_year = today.tm_year;
        day.tm_mon = today.tm_mon;
        // A day of the month below 1 is left to mktime: tm_mday 3 with i 5 gives -2, a day in the
        // previous month.
        day.tm_mday = today.tm_mday - i;
        day.tm_isdst = -1;
        const time_t start = mktime(&day);
        // A failed conversion, or bounds that stop rising strictly, switches the whole window to
        // UTC, so dayIndex's binary search always gets strictly increasing starts.
        if (start == static_cast<time_t>(-1) || (!starts.empty() && start <= starts.back()))
            return utcDayStarts(now, days);
        starts.push_back(start);
    }
    return starts;
}

std::optional<size_t> dayIndex(const std::vector<int64_t>& day_starts, int64_t time) {
    // The last bound is the exclusive end of the window, and fewer than two bounds make no day at
    // all.
    if (day_starts.size() < 2 || time < day_starts.front() || time >= day_starts.back())
        return std::nullopt;
    // With starts {0, 86400, 172800} and time 86400, upper_bound points at index 2, so the time
    // falls on day 1.
    const auto next = std::upper_bound(day_starts.begin(), day_starts.end(), time);
    return static_cast<size_t>(next - day_starts.begin()) - 1;
}

History readHistory(const std::string& directory, const std::vector<Project>& projects,
                    const std::string& filter, std::vector<int64_t> day_starts, bool utc,
                    std::ostream& err) {
    History history;
    history.day_starts = std::move(day_starts);
    history.utc = utc;
    // The bounds close days: one fewer than their count.
    const size_t days = history.day_starts.size() < 2 ? 0 : history.day_starts.size() - 1;
    history.total_days.assign(days, Figures{});
    for (JobLogSource& source : findJobLogs(directory, projects)) {
        if (!containsText(source.project, filter) && !containsText(source.master_url, filter) &&
            !containsText(source.file_name, filter))
            continue;
        ProjectHistory project{std::move(source), Figures{}, std::vector<Figures>(days)};
        const std::string path = directory + "/" + project.source.file_name;
        const JobLogRead read = readJobLogFile(path, [&](const JobLogEntry& entry) {
            // Entries outside the window are read and dropped.
            if (const auto day = dayIndex(history.day_starts, entry.finished)) {
                addEntry(project.days[*day], entry);
                addEntry(project.total, entry);
            }
        });
        // A log that exists but cannot be opened is named on err, while a missing one is passed
        // over silently; neither reaches the host totals nor the project list.
        if (read.status == JobLogStatus::kUnreadable) err << "tovrik: cannot open " << path << "\n";
        if (read.status != JobLogStatus::kRead) continue;
        history.skipped = saturatingAdd(history.skipped, read.skipped);
        for (size_t day = 0; day < days; ++day)
            addFigures(history.total_days[day], project.days[day]);
        addFigures(history.total, project.total);
        history.projects.push_back(std::move(project));
    }
    return history;
}

}  // namespace tovrik

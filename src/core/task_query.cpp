// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/task_query.h"

#include <algorithm>
#include <limits>

namespace tovrik {
namespace {

// Folds only the ASCII letters A to Z, whatever the locale; every other byte, each byte of a
// multibyte UTF-8 character included, compares as it stands.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool keepsTask(const TaskModel& model, const Task& task, const TaskQuery& query) {
    if (query.only_in_progress && !task.in_progress) return false;
    if (!query.project.empty()) {
        const Project* project = projectOf(model, task);
        // The project filter matches the shown name or the master URL in either case; a task whose
        // state file gave no project is dropped whenever the filter is set.
        if (!project || !(containsText(projectText(model, task), query.project) ||
                          containsText(project->master_url, query.project)))
            return false;
    }
    if (!query.text.empty()) {
        const wu& record = recordOf(model, task);
        // The text is matched against the record's actname, its name, the project's shown name and
        // the application text; any one match keeps the task.
        if (!containsText(record.actname, query.text) && !containsText(record.name, query.text) &&
            !containsText(projectText(model, task), query.text) &&
            !containsText(applicationText(model, task), query.text))
            return false;
    }
    return true;
}

namespace {

// Unknown values sort after every known one.
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// A task's place in an order, worked out once: tasks compare by these members in turn, then by
// their place in the state file.
struct SortEntry {
    double first = 0;
    double second = 0;
    double third = 0;
    const std::string* text = nullptr;  // compared only when the numbers tie
    size_t index = 0;
};

// Zero or a negative second counts as unknown, so such a time sorts after every known one, or
// before them all when the order is reversed.
double knownTime(int64_t time) {
    return time > 0 ? static_cast<double>(time) : kUnknown;
}

// The rank of each project's shown name among all of them.
std::vector<double> projectRanks(const TaskModel& model) {
    std::vector<size_t> order(model.project_names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // stable_sort keeps equal names in the list's order: names ["b", "a", "c"] give order [1, 0,
    // 2] and ranks [1, 0, 2], and two equal names still get different ranks.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return model.project_names[a] < model.project_names[b];
    });
    std::vector<double> ranks(order.size());
    for (size_t rank = 0; rank < order.size(); ++rank)
        ranks[order[rank]] = static_cast<double>(rank);
    return ranks;
}

SortEntry sortEntry(const TaskModel& model, const std::vector<double>& project_ranks, SortKey key,
                    size_t index) {
    const Task& task = model.tasks[index];
    const wu& record = recordOf(model, task);
    const bool runs = task.status == TaskStatus::kRunning;
    // By deadline, running tasks first, the soonest done first.
    const double deadline_first = runs ? 0 : 1;
    // Running tasks (first 0) order by time remaining, the rest (first 1) by report deadline;
    // kDeadline, kProject and kStatus all use this pair.
    const double deadline_second =
        runs ? task.remaining.value_or(kUnknown) : knownTime(record.report_deadline);
    SortEntry entry;
    entry.index = index;
    switch (key) {
        case SortKey::kDeadline:
            // The third member breaks a tie between running tasks with equal time remaining by
            // their report deadline.
            entry = {deadline_first, deadline_second, knownTime(record.report_deadline), nullptr,
                     index};
            break;
        case SortKey::kRemaining:
            entry.first = task.remaining.value_or(kUnknown);
            break;
        case SortKey::kProgress:  // the furthest along first
            // Negated so more progress sorts first: 80 percent becomes -80, which comes before 20
            // percent as -20.
            entry.first = task.progress ? -static_cast<double>(*task.progress) : kUnknown;
            break;
        case SortKey::kProject:
            entry = {
                record.project < project_ranks.size() ? project_ranks[record.project] : kUnknown,
                deadline_first, deadline_second, nullptr, index};
            break;
        case SortKey::kStatus:
            entry = {static_cast<double>(task.status), deadline_first, deadline_second, nullptr,
                     index};
            break;
        case SortKey::kTask:
            // Only kTask sets text; its numbers stay 0, so the comparison always falls through to
            // actname.
            entry.text = &record.actname;
            break;
        case SortKey::kReceived:
            entry.first = knownTime(record.received_time);
            break;
    }
    return entry;
}

int compareNumbers(double x, double y) {
    // Two unknowns, both infinity, compare equal, so they fall to the next member and then to the
    // state file's order.
    return x == y ? 0 : x < y ? -1 : 1;
}

// Negative, zero or positive as a comes before, with or after b, their places aside.
int compareEntries(const SortEntry& a, const SortEntry& b) {
    if (const int c = compareNumbers(a.first, b.first)) return c;
    if (const int c = compareNumbers(a.second, b.second)) return c;
    if (const int c = compareNumbers(a.third, b.third)) return c;
    // Within one key both entries have a text or neither does.
    if (a.text && b.text) return a.text->compare(*b.text);
    return 0;
}

}  // namespace

const char* sortKeyName(SortKey key) {
    switch (key) {
        case SortKey::kDeadline:
            return "deadline";
        case SortKey::kRemaining:
            return "remaining";
        case SortKey::kProgress:
            return "progress";
        case SortKey::kProject:
            return "project";
        case SortKey::kStatus:
            return "status";
        case SortKey::kTask:
            return "task";
        case SortKey::kReceived:
            return "received";
    }
    // Reached only for a value outside the enum.
    return "deadline";
}

bool containsText(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != haystack.end();
}

TaskOrder taskOrder(const TaskModel& model, SortKey key, bool reverse) {
    return {key, reverse, key == SortKey::kProject ? projectRanks(model) : std::vector<double>{}};
}

bool comesBefore(const TaskModel& model, const TaskOrder& order, size_t a, size_t b) {
    // Builds both entries from the same sortEntry and compareEntries as selectTasks, so a single
    // task placed with this lands where selectTasks would put it.
    const int c = compareEntries(sortEntry(model, order.project_ranks, order.key, a),
                                 sortEntry(model, order.project_ranks, order.key, b));
    // Reverse flips only the entries' comparison; the tie on index still keeps the state file's
    // order.
    if (c != 0) return order.reverse ? c > 0 : c < 0;
    return a < b;
}

std::vector<size_t> selectTasks(const TaskModel& model, const TaskQuery& query) {
    std::vector<size_t> selected;
    for (size_t i = 0; i < model.tasks.size(); ++i)
        if (keepsTask(model, model.tasks[i], query)) selected.push_back(i);
    if (!query.sort) return selected;
    const TaskOrder order = taskOrder(model, *query.sort, query.reverse);
    std::vector<SortEntry> entries;
    entries.reserve(selected.size());
    for (const size_t i : selected)
        entries.push_back(sortEntry(model, order.project_ranks, order.key, i));
    // Each entry was worked out once per task above; std::sort is not stable, so the index in each
    // entry is what keeps ties in order.
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        const int c = compareEntries(a, b);
        if (c != 0) return order.reverse ? c > 0 : c < 0;
        return a.index < b.index;  // ties keep the order of the state file, either way
    });
    for (size_t i = 0; i < entries.size(); ++i) selected[i] = entries[i].index;
    return selected;
}

StatusCounts countStatuses(const TaskModel& model, const std::vector<size_t>& selected) {
    StatusCounts counts{};
    // A status's enum value is its index; StatusCounts has room up to kUnknown, so every status
    // fits.
    for (const size_t i : selected) ++counts[static_cast<size_t>(model.tasks[i].status)];
    return counts;
}

}  // namespace tovrik

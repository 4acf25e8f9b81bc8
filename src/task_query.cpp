/*
 * Filters and sorts the model's tasks and counts the result by status. selectTasks walks
 * model.tasks in order and keeps the index of each task that keeps accepts. If a sort key is set,
 * it reorders those indices with compareBy. The result holds positions in model.tasks rather than
 * tasks, so it stays meaningful only while that vector is unchanged. countStatuses then tallies a
 * selection by each task's status, and sortKeyName gives each sort key its name.
 */
#include "task_query.h"

#include <algorithm>
#include <limits>

namespace tovrik {
namespace {

// Folds only ASCII A to Z, so the bytes of multibyte UTF-8 characters pass unchanged and only
// ASCII letters match regardless of case.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Each filter applies only when set: an empty project or text means no filtering on it. A task
// with no project (projectOf gives null) is dropped by any project filter, whatever its other
// texts hold.
bool keeps(const TaskModel& model, const Task& task, const TaskQuery& query) {
    if (query.only_in_progress && !task.in_progress) return false;
    if (!query.project.empty()) {
        const Project* project = projectOf(model, task);
        if (!project || !(containsText(projectText(model, task), query.project) ||
                          containsText(project->master_url, query.project)))
            return false;
    }
    // The text filter keeps the task if any one of task name, record name, project text or
    // application text holds it.
    if (!query.text.empty()) {
        const wu& record = recordOf(model, task);
        if (!containsText(record.actname, query.text) && !containsText(record.name, query.text) &&
            !containsText(projectText(model, task), query.text) &&
            !containsText(applicationText(model, task), query.text))
            return false;
    }
    return true;
}

// Unknown values sort after every known one.
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// A deadline of zero or below counts as unknown and maps to infinity, so undated tasks sort after
// all dated ones in ascending order.
double deadlineKey(const TaskModel& model, const Task& task) {
    const int64_t deadline = recordOf(model, task).report_deadline;
    return deadline > 0 ? static_cast<double>(deadline) : kUnknown;
}

// Compares two tasks by one key: negative, zero or positive.
int compareBy(const TaskModel& model, SortKey key, const Task& a, const Task& b) {
    // Three-way comparison built from operator< alone, so it works for doubles, strings and the
    // status enum alike. Two infinities compare equal, so unknown values tie with each other.
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
        // Running tasks come first, and among them the one with less remaining time first, with
        // unknown remaining last. Deadline then decides. For example, a running task with 60 s
        // left precedes one with 300 s left, and both precede any task that is not running,
        // whatever its deadline. Reversing flips all of this, running tasks included.
        case SortKey::kDeadline: {
            const bool a_runs = a.status == TaskStatus::kRunning;
            const bool b_runs = b.status == TaskStatus::kRunning;
            if (a_runs != b_runs) return a_runs ? -1 : 1;
            if (a_runs) {
                if (const int c =
                        order(a.remaining.value_or(kUnknown), b.remaining.value_or(kUnknown)))
                    return c;
            }
            return order(deadlineKey(model, a), deadlineKey(model, b));
        }
        case SortKey::kRemaining:
            return order(a.remaining.value_or(kUnknown), b.remaining.value_or(kUnknown));
        case SortKey::kProgress:  // the furthest along first
            // Progress is negated so that ascending order puts the highest first. Unknown becomes
            // -1, which negates to +1, after every known value of zero or more, which negates to
            // zero or below.
            return order(-static_cast<double>(a.progress.value_or(-1.0f)),
                         -static_cast<double>(b.progress.value_or(-1.0f)));
        case SortKey::kProject:
            // Equal project texts fall back to the deadline order.
            if (const int c = order(projectText(model, a), projectText(model, b))) return c;
            return compareBy(model, SortKey::kDeadline, a, b);
        case SortKey::kStatus:
            // Equal statuses fall back to the deadline order.
            if (const int c = order(a.status, b.status)) return c;
            return compareBy(model, SortKey::kDeadline, a, b);
        case SortKey::kTask:
            // Compared with operator< with no case folding, unlike the text filter.
            return order(recordOf(model, a).actname, recordOf(model, b).actname);
        case SortKey::kReceived: {
            const auto received = [&](const Task& t) {
                // A received time of zero or below is unknown and sorts last.
                const int64_t time = recordOf(model, t).received_time;
                return time > 0 ? static_cast<double>(time) : kUnknown;
            };
            return order(received(a), received(b));
        }
    }
    // Reached only for a key value outside the enumerators.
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
    // The same fallback for a key value outside the enumerators.
    return "deadline";
}

bool containsText(std::string_view haystack, std::string_view needle) {
    // std::search with a case-folding predicate. An empty needle matches at the start of any
    // non-empty haystack, but not in an empty one, since begin equals end there.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != haystack.end();
}

std::vector<size_t> selectTasks(const TaskModel& model, const TaskQuery& query) {
    std::vector<size_t> selected;
    for (size_t i = 0; i < model.tasks.size(); ++i)
        if (keeps(model, model.tasks[i], query)) selected.push_back(i);
    if (!query.sort) return selected;
    // stable_sort keeps model order among ties. Reversal is done inside the comparison rather than
    // by reversing the result, so tied tasks stay in model order either way.
    std::stable_sort(selected.begin(), selected.end(), [&](size_t x, size_t y) {
        const int c = compareBy(model, *query.sort, model.tasks[x], model.tasks[y]);
        return query.reverse ? c > 0 : c < 0;
    });
    return selected;
}

StatusCounts countStatuses(const TaskModel& model, const std::vector<size_t>& selected) {
    // Zero-initialised, then indexed by each status's enum value, so StatusCounts needs a slot for
    // every TaskStatus value.
    StatusCounts counts{};
    for (const size_t i : selected) ++counts[static_cast<size_t>(model.tasks[i].status)];
    return counts;
}

}  // namespace tovrik

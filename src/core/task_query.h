// SPDX-License-Identifier: GPL-3.0-or-later
// Which tasks a view shows and in what order, for every task view alike.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"

namespace tovrik {

// The orders the task views know, as --sort names them. By deadline, the first order, running
// tasks come first (the soonest done first), as they are what a user looks for.
enum class SortKey { kDeadline, kRemaining, kProgress, kProject, kStatus, kTask, kReceived };

// Every key, in the order --sort lists them and the table monitor steps through them.
inline constexpr SortKey kSortKeys[] = {SortKey::kDeadline, SortKey::kRemaining, SortKey::kProgress,
                                        SortKey::kProject,  SortKey::kStatus,    SortKey::kTask,
                                        SortKey::kReceived};

// The name --sort takes for a key ("deadline").
const char* sortKeyName(SortKey key);

struct TaskQuery {
    bool only_in_progress = false;  // -p
    std::string project;            // --project: part of the project's name or URL
    std::string text;             // part of the task's name, workunit name, project or application
    std::optional<SortKey> sort;  // empty: the order of the state file
    bool reverse = false;
};

// Whether haystack contains needle, letters of either case alike; an empty needle is in all.
bool containsText(std::string_view haystack, std::string_view needle);

// Whether the query's filters keep the task.
bool keepsTask(const TaskModel& model, const Task& task, const TaskQuery& query);

// An order of selectTasks, for placing single tasks among those it sorted.
struct TaskOrder {
    SortKey key = SortKey::kDeadline;
    bool reverse = false;
    std::vector<double> project_ranks;  // by kProject only
};
TaskOrder taskOrder(const TaskModel& model, SortKey key, bool reverse);
// Whether the task at index a (of model.tasks) comes before the one at b in that order.
bool comesBefore(const TaskModel& model, const TaskOrder& order, size_t a, size_t b);

// The tasks the query keeps, as indices into model.tasks, in its order. Ties keep the order of
// the state file.
std::vector<size_t> selectTasks(const TaskModel& model, const TaskQuery& query);

// How many of the given tasks have each status, indexed by the status's value.
using StatusCounts = std::array<int, static_cast<size_t>(TaskStatus::kUnknown) + 1>;
StatusCounts countStatuses(const TaskModel& model, const std::vector<size_t>& selected);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The task model: what the task views (the table, its monitor, --json, the metrics) show of
// each task, decided here once from one reading of the data directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/workunit.h"

namespace tovrik {

// A task's status, as the client's own tools word it.
enum class TaskStatus : uint8_t {
    kNew,
    kDownloading,
    kDownloadFailed,
    kReadyToStart,
    kRunning,
    kWaitingToRun,
    kSuspended,
    kProjectSuspended,
    kComputingSuspended,
    kComputationError,
    kUploading,
    kUploadFailed,
    kReadyToReport,
    kReported,
    kAborted,
    kUnknown,  // a result state no client writes
};

// Every status a client's task can have, in the order of a task's life; not kUnknown.
inline constexpr TaskStatus kTaskStatuses[] = {
    TaskStatus::kNew,
    TaskStatus::kDownloading,
    TaskStatus::kDownloadFailed,
    TaskStatus::kReadyToStart,
    TaskStatus::kRunning,
    TaskStatus::kWaitingToRun,
    TaskStatus::kSuspended,
    TaskStatus::kProjectSuspended,
    TaskStatus::kComputingSuspended,
    TaskStatus::kComputationError,
    TaskStatus::kUploading,
    TaskStatus::kUploadFailed,
    TaskStatus::kReadyToReport,
    TaskStatus::kReported,
    TaskStatus::kAborted,
};

// The status's code for scripts ("waiting_to_run").
const char* statusCode(TaskStatus status);
// The status's common wording, as counts name it ("Aborted", whatever the reason).
const char* statusLabel(TaskStatus status);

// Everything a view shows of one task. The texts and the record stay in the list.
struct Task {
    uint32_t position = 0;          // the record's index in the list
    uint32_t app = wu::kNone;       // index into the list's apps
    uint32_t application_text = 0;  // index into the model's application_texts
    TaskStatus status = TaskStatus::kUnknown;
    const char* status_text = "";  // "Aborted by user": the code alone does not say it all
    bool in_progress = false;      // a slot or checkpoint gives its progress
    bool finished = false;         // done with computing: uploaded, failed, aborted, reported
    bool uses_gpu = false;
    std::optional<float> progress;    // percent
    std::optional<double> elapsed;    // wall-clock seconds, now or at the last checkpoint
    std::optional<double> remaining;  // seconds still to compute
    bool late = false;                // will be done after its report deadline
    bool operator==(const Task&) const = default;
};

// The tasks of one reading, in the order of the state file, and what holds for all of them.
struct TaskModel {
    const WorkunitList* list = nullptr;
    std::vector<Task> tasks;
    std::optional<bool> client_running;      // from the lockfile; empty without one
    int64_t now = 0;                         // the present second the estimates start from
    std::vector<std::string> project_names;  // the shown name of each of the list's projects
    // Each application text once ("Tiny test app 1.00"), as a host's tasks share a few.
    std::vector<std::string> application_texts;
};

// Decides every task's facts. client_running is what the lockfile says; a client that is not
// running runs no task.
TaskModel buildTaskModel(const WorkunitList& list, std::optional<bool> client_running, int64_t now);

// Decides a task's facts again from its record (after a slot file gave new progress), the
// model's client_running and present second; its app and application text stay.
void refreshTask(const TaskModel& model, Task& task);

// The first second from which the task would be late while its time remaining stays as it is;
// empty when it is late already or cannot be.
std::optional<int64_t> lateFrom(const TaskModel& model, const Task& task);

inline const wu& recordOf(const TaskModel& model, const Task& task) {
    return taskRecord(*model.list, task.position);
}
// When the task will be done: the model's present second plus its time remaining.
std::optional<int64_t> completionOf(const TaskModel& model, const Task& task);

// Empty when the state file gave no project, app or app version for the task.
const Project* projectOf(const TaskModel& model, const Task& task);
const App* appOf(const TaskModel& model, const Task& task);
const AppVersion* versionOf(const TaskModel& model, const Task& task);

// The project's shown name, or "" when the task has none.
const std::string& projectText(const TaskModel& model, const Task& task);
// The name of a task's application that people know; the app's own name without one.
const std::string& appName(const App* app, const wu& record);
// The application's name people know and its version: "Tiny test app 1.00".
const std::string& applicationText(const TaskModel& model, const Task& task);
// A version number as the client shows it: 106 as "1.06".
std::string versionText(int32_t version_num);
// What the task uses: "1 CPU", "0.2 CPUs + 1 NVIDIA GPU".
std::string resourcesText(const AppVersion* version);

// A run mode ("always", "auto", "never") of user_run_request or user_gpu_request.
const char* runModeName(int32_t request);
// The client's version ("7.20.5"), or "" when the state file does not give it.
std::string clientVersionText(const ClientFacts& client);

}  // namespace tovrik

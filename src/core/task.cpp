// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/task.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "core/numbers.h"
#include "core/project_name.h"
#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// Result states of the client.
enum : int32_t {
    // The order of these values matters. decideFacts counts every state from kStateComputeError on
    // as finished, and progressOf counts kStateNew through kStateDownloaded as having no progress
    // yet.
    kStateNew = 0,
    kStateDownloading = 1,
    kStateDownloaded = 2,
    kStateComputeError = 3,
    kStateUploading = 4,
    kStateUploaded = 5,
    kStateAborted = 6,
    kStateUploadFailed = 7,
};
constexpr int32_t kExecuting = 1;  // active_task_state of a task the client is running
constexpr int32_t kRunNever = 3;   // user_run_request and user_gpu_request

// Each status's code and its common wording, in the order of TaskStatus.
struct StatusWords {
    TaskStatus status;
    const char* code;
    const char* label;
};
// Indexed by the TaskStatus value, so statusCode and statusLabel look up an entry without a
// search.
constexpr StatusWords kStatusWords[] = {
    {TaskStatus::kNew, "new", "New"},
    {TaskStatus::kDownloading, "downloading", "Downloading"},
    {TaskStatus::kDownloadFailed, "download_failed", "Download failed"},
    {TaskStatus::kReadyToStart, "ready_to_start", "Ready to start"},
    {TaskStatus::kRunning, "running", "Running"},
    {TaskStatus::kWaitingToRun, "waiting_to_run", "Waiting to run"},
    {TaskStatus::kSuspended, "suspended", "Task suspended by user"},
    {TaskStatus::kProjectSuspended, "project_suspended", "Project suspended by user"},
    {TaskStatus::kComputingSuspended, "computing_suspended", "Suspended - user request"},
    {TaskStatus::kComputationError, "computation_error", "Computation error"},
    {TaskStatus::kUploading, "uploading", "Uploading"},
    {TaskStatus::kUploadFailed, "upload_failed", "Upload failed"},
    {TaskStatus::kReadyToReport, "ready_to_report", "Ready to report"},
    {TaskStatus::kReported, "reported", "Acknowledged"},
    {TaskStatus::kAborted, "aborted", "Aborted"},
    {TaskStatus::kUnknown, "unknown", "Unknown"},
};
// Checks at compile time that each entry sits at its status's index and that the table ends with
// kUnknown. Reordering TaskStatus without reordering the table fails the build.
static_assert([] {
    for (size_t i = 0; i < std::size(kStatusWords); ++i)
        if (static_cast<size_t>(kStatusWords[i].status) != i) return false;
    return std::size(kStatusWords) == static_cast<size_t>(TaskStatus::kUnknown) + 1;
}());

// The status and the text shown for it. The text can be more precise than the table's label, for
// example "GPU suspended - user request" or one of the abort wordings.
struct Decided {
    TaskStatus status;
    const char* text;
};

// Any exit status not listed here gives plain "Aborted".
const char* abortText(int32_t exit_status) {
    switch (exit_status) {
        case 203:
            return "Aborted by user";
        case 202:
            return "Aborted by project";
        case 200:
            return "Aborted: not started by deadline";
        case 196:
            return "Aborted: task disk limit exceeded";
        case 197:
            return "Aborted: run time limit exceeded";
        case 198:
            return "Aborted: memory limit exceeded";
        default:
            return "Aborted";
    }
}

// The client's own wording, rule by rule in the order it applies them. Whether a task is
// scheduled is not in the files: an active task that executes is running, any other waits.
Decided decideStatus(const wu& record, const Project* project, bool uses_gpu,
                     const ClientFacts& client, std::optional<bool> client_running) {
    // The first rule that matches decides. Within kStateDownloaded, a project suspension outranks
    // a task suspension, which outranks the run modes.
    switch (record.state) {
        case kStateNew:
            return {TaskStatus::kNew, "New"};
        case kStateDownloading:
            // A record that is ready to report while still downloading is counted as a failed
            // download.
            if (record.ready_to_report) return {TaskStatus::kDownloadFailed, "Download failed"};
            return {TaskStatus::kDownloading, "Downloading"};
        case kStateDownloaded: {
            if (project && project->suspended_via_gui)
                return {TaskStatus::kProjectSuspended, "Project suspended by user"};
            if (record.suspended_via_gui) return {TaskStatus::kSuspended, "Task suspended by user"};
            // A client that has stopped runs nothing, whatever its last state file says.
            const bool executing =
                record.active_task_state == kExecuting && client_running != false;
            // The run mode "never" suspends only tasks not executing. An executing task falls
            // through to the rules below and shows "Running".
            if (client.run_request == kRunNever && !executing)
                return {TaskStatus::kComputingSuspended, "Suspended - user request"};
            // The GPU mode applies to GPU tasks whether or not they are executing.
            if (client.gpu_run_request == kRunNever && uses_gpu)
                return {TaskStatus::kComputingSuspended, "GPU suspended - user request"};
            // A negative active task state means there is no active task, so the task has not been
            // started.
            if (record.active_task_state < 0) return {TaskStatus::kReadyToStart, "Ready to start"};
            if (executing) return {TaskStatus::kRunning, "Running"};
            return {TaskStatus::kWaitingToRun, "Waiting to run"};
        }
        case kStateComputeError:
            return {TaskStatus::kComputationError, "Computation error"};
        case kStateUploading:
            if (record.ready_to_report) return {TaskStatus::kUploadFailed, "Upload failed"};
            return {TaskStatus::kUploading, "Uploading"};
        case kStateAborted:
            return {TaskStatus::kAborted, abortText(record.exit_status)};
        case kStateUploaded:
        case kStateUploadFailed:
            // An acknowledgement wins. Otherwise kStateUploaded, or ready_to_report, gives "Ready
            // to report". Only kStateUploadFailed without ready_to_report gives "Upload failed".
            if (record.got_server_ack) return {TaskStatus::kReported, "Acknowledged"};
            if (record.ready_to_report || record.state == kStateUploaded)
                return {TaskStatus::kReadyToReport, "Ready to report"};
            return {TaskStatus::kUploadFailed, "Upload failed"};
        default:
            return {TaskStatus::kUnknown, "Unknown"};
    }
}

std::optional<float> progressOf(const wu& record) {
    if (record.in_progress) return record.current_progress;
    if (record.state == kStateUploading || record.state == kStateUploaded ||
        record.state == kStateUploadFailed)
        return 100.0f;
    if (record.state >= kStateNew && record.state <= kStateDownloaded) return 0.0f;
    return std::nullopt;  // the files keep no progress for a task that failed or was aborted
}

// Seconds since the checkpoint the estimates start from, while the task is being run: only a
// client known to run (it holds its lockfile) has gone on with the task since.
double sinceCheckpoint(const wu& record, bool being_run, int64_t now) {
    // Returns 0 unless the task is being run, a checkpoint time is known and the clock is past it.
    // For a checkpoint at 1000 and now = 1060, the result is 60.
    if (!being_run || record.checkpoint_written <= 0 || now <= record.checkpoint_written) return 0;
    return static_cast<double>(now - record.checkpoint_written);
}

// Turns an infinity or NaN from a division or sum into no value, so the views show nothing rather
// than a nonsense figure.
std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The client's first estimate of a task's run time: its operations over its version's speed.
std::optional<double> firstEstimate(const wu& record, const AppVersion* version) {
    // Each test !(x > 0) also rejects NaN. For example, 3.6e12 operations at 1e9 per second give
    // 3600 seconds.
    if (!version || !(version->flops > 0) || !(record.rsc_fpops_est > 0)) return std::nullopt;
    return finite(record.rsc_fpops_est / version->flops);
}

std::optional<int64_t> completionAt(const Task& task, int64_t now) {
    // There is no completion time without a remaining time that splitDuration accepts as a float.
    // Otherwise the result is now plus the remaining seconds, truncated.
    if (!task.remaining || !splitDuration(static_cast<float>(*task.remaining))) return std::nullopt;
    return now + static_cast<int64_t>(*task.remaining);
}

void estimateTimes(Task& task, const wu& record, const AppVersion* version,
                   std::optional<bool> client_running, int64_t now) {
    // A task in a state no client writes gets neither times nor lateness.
    if (task.status == TaskStatus::kUnknown) return;
    if (task.finished) {
        task.elapsed = record.final_elapsed_time;
        // Work that was computed has nothing left; work that failed or was given up has no
        // time left to tell.
        if (record.state == kStateUploading || record.state == kStateUploaded ||
            record.state == kStateUploadFailed)
            task.remaining = 0.0;
        return;
    }
    // A started task with neither elapsed figure keeps elapsed empty; only a task not started
    // counts as 0.
    const bool started = task.in_progress || record.active_task_state >= 0;
    const double since =
        sinceCheckpoint(record, task.status == TaskStatus::kRunning && client_running == true, now);
    if (record.elapsed_used >= 0)
        task.elapsed = finite(record.elapsed_used + since);
    else if (record.checkpoint_elapsed >= 0)
        task.elapsed = finite(record.checkpoint_elapsed);
    else if (!started)
        task.elapsed = 0.0;
    // While in progress with an estimate, the time left is the estimate less the time since the
    // checkpoint, never below 0. Otherwise it is the first estimate less the elapsed time: 3600
    // with 600 elapsed gives 3000.
    if (task.in_progress && hasEstimate(record)) {
        task.remaining = finite(std::max(0.0, estimatedTimeLeft(record) - since));
    } else if (const auto estimate = firstEstimate(record, version)) {
        task.remaining = std::max(0.0, *estimate - task.elapsed.value_or(0));
    }
    // A task is late when its completion lies past the deadline. A deadline of 0 or less never
    // makes it late.
    if (const auto completion = completionAt(task, now))
        task.late = record.report_deadline > 0 && *completion > record.report_deadline;
}

// Gives null for any index past the end of the table, so an index the record does not resolve
// reads as absent.
template <typename T>
const T* at(const std::vector<T>& table, uint32_t index) {
    return index < table.size() ? &table[index] : nullptr;
}

// The facts that follow from the record, the client and the present second; the task's app,
// application text and resources are set.
void decideFacts(Task& task, const WorkunitList& list, const wu& record, const AppVersion* version,
                 std::optional<bool> client_running, int64_t now) {
    const Decided decided = decideStatus(record, at(list.projects, record.project), task.uses_gpu,
                                         list.client, client_running);
    task.status = decided.status;
    task.status_text = decided.text;
    task.in_progress = record.in_progress;
    // Every state from kStateComputeError on counts as finished, as does a record that is ready to
    // report in any state.
    task.finished = record.state >= kStateComputeError || record.ready_to_report;
    task.progress = progressOf(record);
    // Reset before estimateTimes, which sets them only case by case. Without the reset,
    // refreshTask would keep values from the last decision.
    task.elapsed.reset();
    task.remaining.reset();
    task.late = false;
    estimateTimes(task, record, version, client_running, now);
}

}  // namespace

const char* statusCode(TaskStatus status) {
    return kStatusWords[static_cast<size_t>(status)].code;
}

const char* statusLabel(TaskStatus status) {
    return kStatusWords[static_cast<size_t>(status)].label;
}

// The model keeps a pointer to list, so the list must outlive it. Tasks keep indices into the
// list, not copies of its records.
TaskModel buildTaskModel(const WorkunitList& list, std::optional<bool> client_running,
                         int64_t now) {
    TaskModel model;
    model.list = &list;
    model.client_running = client_running;
    model.now = now;
    for (const Project& project : list.projects)
        model.project_names.push_back(projectDisplayName(project));
    // The apps of each name, in the order of the state file: a task's is the first of its
    // project. Looked up by view, as a hundred thousand tasks must not make as many keys.
    std::unordered_map<std::string_view, std::vector<uint32_t>> apps;
    for (uint32_t i = 0; i < list.apps.size(); ++i) apps[list.apps[i].name].push_back(i);
    // Interns the application texts. Each distinct text is stored once in model.application_texts,
    // and a task keeps only its index. version_texts caches that index per app version, with
    // wu::kNone meaning not made yet.
    std::unordered_map<std::string, uint32_t> texts;  // the application texts made so far
    std::vector<uint32_t> version_texts(list.app_versions.size(), wu::kNone);
    uint32_t no_version_text = wu::kNone;
    const size_t count = workunitCount(list);
    model.tasks.reserve(count);
    for (uint32_t position = 0; position < count; ++position) {
        const wu& record = taskRecord(list, position);
        Task task;
        task.position = position;
        if (const auto named = apps.find(record.app_name); named != apps.end())
            for (const uint32_t app : named->second)
                if (list.apps[app].project == record.project) {
                    task.app = app;
                    break;
                }
        const AppVersion* version = at(list.app_versions, record.version_index);
        const App* app = at(list.apps, task.app);
        // The version the result ran, else the one its workunit names.
        uint32_t& text_of_version = version ? version_texts[record.version_index] : no_version_text;
        if (!version || text_of_version == wu::kNone) {
            std::string text = appName(app, record);
            if (version)
                text.append(" ").append(versionText(version->version_num));
            else if (!record.app_version.empty())
                text.append(" ").append(versionText(leadingInt32(record.app_version)));
            const auto [known, added] =
                texts.try_emplace(std::move(text), static_cast<uint32_t>(texts.size()));
            if (added) model.application_texts.push_back(known->first);
            text_of_version = known->second;
        }
        task.application_text = text_of_version;
        // A task uses a GPU only when its version names a coprocessor type and a count above 0.
        task.uses_gpu = version && version->coproc_count > 0 && !version->coproc_type.empty();
        decideFacts(task, list, record, version, client_running, now);
        model.tasks.push_back(task);
    }
    return model;
}

// Decides again with the model's stored client state and second. The result follows changes in the
// record, not the passing of time.
void refreshTask(const TaskModel& model, Task& task) {
    const wu& record = recordOf(model, task);
    decideFacts(task, *model.list, record, at(model.list->app_versions, record.version_index),
                model.client_running, model.now);
}

// The first second from which the task would count as late. With a deadline of 10000 and 3000
// seconds remaining, the last second in time is 7000, so the result is 7001. A task already late
// gives no value.
std::optional<int64_t> lateFrom(const TaskModel& model, const Task& task) {
    const int64_t deadline = recordOf(model, task).report_deadline;
    const auto completion = completionAt(task, 0);
    // As estimateTimes: a finished task, or one of a state no client writes, is never late.
    if (task.finished || task.status == TaskStatus::kUnknown) return std::nullopt;
    if (task.late || deadline <= 0 || !completion) return std::nullopt;
    // Late when now + remaining > deadline; the time remaining is far below a year of seconds.
    const int64_t last_in_time = deadline - *completion;
    // Guards the + 1 below against overflow.
    if (last_in_time == std::numeric_limits<int64_t>::max()) return std::nullopt;
    return last_in_time + 1;
}

const std::string& appName(const App* app, const wu& record) {
    return app && !app->user_friendly_name.empty() ? app->user_friendly_name : record.app_name;
}

std::optional<int64_t> completionOf(const TaskModel& model, const Task& task) {
    return completionAt(task, model.now);
}

const Project* projectOf(const TaskModel& model, const Task& task) {
    return at(model.list->projects, recordOf(model, task).project);
}

const App* appOf(const TaskModel& model, const Task& task) {
    return at(model.list->apps, task.app);
}

const AppVersion* versionOf(const TaskModel& model, const Task& task) {
    return at(model.list->app_versions, recordOf(model, task).version_index);
}

const std::string& projectText(const TaskModel& model, const Task& task) {
    static const std::string none;
    const uint32_t project = recordOf(model, task).project;
    // A record whose project index lies outside the names gives an empty name.
    return project < model.project_names.size() ? model.project_names[project] : none;
}

std::string versionText(int32_t version_num) {
    // Hundredths become a version: 712 gives "7.12".
    return format("%.2f", version_num / 100.0);
}

const std::string& applicationText(const TaskModel& model, const Task& task) {
    return model.application_texts[task.application_text];
}

std::string resourcesText(const AppVersion* version) {
    // Without a version the task counts as 1 CPU. "%.3g" prints 0.5 as "0.5", and only exactly 1
    // is written in the singular.
    const double cpus = version ? version->avg_ncpus : 1;
    std::string text = format("%.3g %s", cpus, cpus == 1 ? "CPU" : "CPUs");
    if (!version || !(version->coproc_count > 0) || version->coproc_type.empty()) return text;
    const std::string& type = version->coproc_type;
    // Known coprocessor types get a vendor wording; any other type is shown as written, followed
    // by " GPU".
    const std::string gpu = type == "NVIDIA"      ? "NVIDIA GPU"
                            : type == "ATI"       ? "AMD/ATI GPU"
                            : type == "intel_gpu" ? "Intel GPU"
                            : type == "apple_gpu" ? "Apple GPU"
                                                  : type + " GPU";
    // For example "0.5 CPUs + 1 NVIDIA GPU", or "1 CPU + 0.5 AMD/ATI GPUs".
    return text + format(" + %.3g ", version->coproc_count) + gpu +
           (version->coproc_count == 1 ? "" : "s");
}

const char* runModeName(int32_t request) {
    // 1 means always and kRunNever means never; every other value, including unknown ones, reads
    // "auto".
    if (request == 1) return "always";
    if (request == kRunNever) return "never";
    return "auto";
}

std::string clientVersionText(const ClientFacts& client) {
    // A negative major version means no version is known and gives an empty text. A negative minor
    // version or release prints as 0.
    if (client.major_version < 0) return "";
    return format("%d.%d.%d", client.major_version, std::max(client.minor_version, 0),
                  std::max(client.release, 0));
}

}  // namespace tovrik

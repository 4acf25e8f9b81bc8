// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/json_report.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/task.h"
#include "core/task_query.h"
#include "core/text_format.h"
#include "core/timefmt.h"
#include "views/report.h"

namespace tovrik {
namespace {

// Keeps the keys in the order they are written, so that the document reads like the report.
using Json = nlohmann::ordered_json;

// A float as the shortest decimal that reads back as the same float (33.333332, not
// 33.33333206176758), or null when it is not finite.
Json number(float value) {
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = value;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

Json textOrNull(const std::string& text) {
    if (text.empty()) return nullptr;
    return text;
}

// "2026-12-12T15:14:53Z", or null for a year that the four digits of the format cannot hold.
Json isoUtc(int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm utc {};
    if (!gmtime_r(&value, &utc)) return nullptr;
    const long long year = utc.tm_year + 1900LL;
    if (year < 0 || year > 9999) return nullptr;
    return format("%04lld-%02d-%02dT%02d:%02d:%02dZ", year, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// A time as two members: key in Unix seconds and key_utc in ISO 8601; both null when unknown.
void putTime(Json& object, const std::string& key, std::optional<int64_t> time) {
    object[key] = time ? Json(*time) : Json(nullptr);
    object[key + "_utc"] = time ? isoUtc(*time) : Json(nullptr);
}

// The state file writes 0 for a time it does not know.
std::optional<int64_t> knownTime(int64_t time) {
    if (time == 0) return std::nullopt;
    return time;
}

Json countedAs(StateClass state) {
    switch (state) {
        case StateClass::kReady:
            return "ready";
        case StateClass::kFinished:
            return "finished";
        case StateClass::kInProgress:
            return "in_progress";
        case StateClass::kOther:
            break;
    }
    return nullptr;
}

// The progress only where it is known: a task in progress tells it, uploading and uploaded
// results are done, and a result still waiting to run has not begun. The state file keeps no
// progress for a result that failed or was aborted.
Json progressPercent(const wu& record) {
    if (record.in_progress) return number(record.current_progress);
    if (record.state == 4 || record.state == 5) return 100.0;
    if (record.state >= 0 && record.state <= 2) return 0.0;
    return nullptr;
}

Json workunitObject(const TaskModel& model, const Task& task) {
    const wu& record = recordOf(model, task);
    const StateClass state = classifyState(record);
    const int64_t now = model.now;
    // A workunit that no result named keeps the record's defaults, which tell nothing.
    const bool has_result = !record.actname.empty();
    const bool running = record.in_progress;
    Json object;
    object["name"] = textOrNull(record.name);
    object["result_name"] = textOrNull(record.actname);
    object["application"] = textOrNull(record.app_name);
    object["version"] = textOrNull(record.app_version);
    object["state"] = has_result ? Json(record.state) : Json(nullptr);
    object["state_name"] = has_result || running ? Json(stateName(record)) : Json(nullptr);
    object["counted_as"] = countedAs(state);
    object["in_progress"] = running;
    object["progress_percent"] = has_result || running ? progressPercent(record) : Json(nullptr);
    object["cpu_seconds_at_checkpoint"] = running ? number(record.cpu_used) : Json(nullptr);
    object["final_cpu_seconds"] =
        has_result && !running ? number(record.final_cpu_time) : Json(nullptr);
    object["elapsed_seconds_at_checkpoint"] =
        running && record.elapsed_used >= 0 && std::isfinite(record.elapsed_used)
            ? Json(record.elapsed_used)
            : Json(nullptr);
    object["slot"] = running ? Json(record.slot) : Json(nullptr);
    putTime(object, "start_time", running ? knownTime(record.start_time) : std::nullopt);

    Json time_left = nullptr;
    std::optional<int64_t> completion;
    std::optional<bool> late;
    if (running) {
        const float timeleft = estimatedTimeLeft(record);
        // Whole seconds toward zero, as the report's hours, minutes and seconds show it.
        if (hasEstimate(record) && splitDuration(timeleft))
            time_left = static_cast<int64_t>(static_cast<double>(timeleft));
        completion = estimatedCompletion(record, now);
        late = completesAfterDeadline(record, now);
    }
    object["time_left_seconds"] = time_left;
    putTime(object, "estimated_completion", completion);
    putTime(object, "report_deadline", knownTime(record.report_deadline));
    object["completes_after_deadline"] = late ? Json(*late) : Json(nullptr);

    // What the task model adds.
    const Project* project = projectOf(model, task);
    const AppVersion* version = versionOf(model, task);
    object["project"] = project ? Json(projectText(model, task)) : Json(nullptr);
    object["project_url"] = project ? textOrNull(project->master_url) : Json(nullptr);
    object["task"] = textOrNull(record.actname);
    object["status"] = statusCode(task.status);
    object["status_text"] = task.status_text;
    object["application_name"] = textOrNull(appName(appOf(model, task), record));
    object["plan_class"] = version ? textOrNull(version->plan_class) : Json(nullptr);
    object["resources"] = has_result ? Json(resourcesText(version)) : Json(nullptr);
    object["uses_gpu"] = task.uses_gpu;
    object["elapsed_seconds"] = task.elapsed ? Json(*task.elapsed) : Json(nullptr);
    object["remaining_seconds"] = task.remaining ? Json(*task.remaining) : Json(nullptr);
    putTime(object, "received_time", knownTime(record.received_time));
    object["exit_status"] = has_result ? Json(record.exit_status) : Json(nullptr);
    return object;
}

}  // namespace

const char* stateName(const wu& record) {
    if (record.in_progress) return "in progress";
    static const char* const names[] = {
        "new",       "downloading", "ready",   "compute error",
        "uploading", "uploaded",    "aborted", "upload failed",
    };
    if (record.state >= 0 && record.state < static_cast<int32_t>(std::size(names)))
        return names[record.state];
    return "unknown";
}

void printJson(std::ostream& out, const TaskModel& model, const TaskQuery& query) {
    const WorkunitList& list = *model.list;
    Totals totals;
    StatusCounts statuses{};
    // Like the report, which shows nothing when the first record has no name: then the list is
    // empty and the counts are 0.
    if (!list.records.front().name.empty()) {
        // The counts are of every task the query's project takes, as -p only narrows the list.
        TaskQuery counted = query;
        counted.only_in_progress = false;
        counted.sort.reset();
        const std::vector<size_t> all = selectTasks(model, counted);
        for (const size_t i : all) {
            switch (classifyState(recordOf(model, model.tasks[i]))) {
                case StateClass::kReady:
                    ++totals.ready;
                    break;
                case StateClass::kFinished:
                    ++totals.finished;
                    break;
                case StateClass::kInProgress:
                    ++totals.in_progress;
                    break;
                case StateClass::kOther:
                    break;
            }
        }
        statuses = countStatuses(model, all);
    }
    Json document;
    putTime(document, "generated_at", model.now);
    document["client_running"] = model.client_running ? Json(*model.client_running) : Json(nullptr);
    document["client_version"] = textOrNull(clientVersionText(list.client));
    document["run_mode"] = {{"cpu", runModeName(list.client.run_request)},
                            {"gpu", runModeName(list.client.gpu_run_request)}};
    document["summary"] = {{"ready", totals.ready},
                           {"finished", totals.finished},
                           {"in_progress", totals.in_progress}};
    Json counts = Json::object();
    for (const TaskStatus status : kTaskStatuses)
        counts[statusCode(status)] = statuses[static_cast<size_t>(status)];
    if (const int unknown = statuses[static_cast<size_t>(TaskStatus::kUnknown)])
        counts[statusCode(TaskStatus::kUnknown)] = unknown;
    document["status_counts"] = std::move(counts);
    document["workunits"] = Json::array();
    // The workunits are written one by one, as the whole document would write them, rather than
    // held at once: a hundred thousand of them would take most of a gigabyte.
    std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::vector<size_t> selected =
        list.records.front().name.empty() ? std::vector<size_t>{} : selectTasks(model, query);
    if (selected.empty()) {
        out << text << '\n';
        return;
    }
    constexpr std::string_view kEmptyEnd = "[]\n}";
    out << std::string_view(text).substr(0, text.size() - kEmptyEnd.size()) << "[\n";
    for (size_t n = 0; n < selected.size(); ++n) {
        const std::string object = workunitObject(model, model.tasks[selected[n]])
                                       .dump(2, ' ', false, Json::error_handler_t::replace);
        // Two levels deeper than an object of its own.
        std::string indented = n > 0 ? ",\n    " : "    ";
        for (const char c : object) {
            indented += c;
            if (c == '\n') indented += "    ";
        }
        out << indented;
    }
    out << "\n  ]\n}\n";
}

}  // namespace tovrik

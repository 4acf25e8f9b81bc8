// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/json_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// "2026-12-12T15:14:53Z" into text (20 characters), or 0 for a year that the four digits of the
// format cannot hold.
size_t isoUtcChars(char* text, int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm utc {};
    if (!gmtime_r(&value, &utc)) return 0;
    const long long year = utc.tm_year + 1900LL;
    if (year < 0 || year > 9999) return 0;
    const auto two = [](char* at, int number) {
        at[0] = static_cast<char>('0' + number / 10);
        at[1] = static_cast<char>('0' + number % 10);
    };
    two(text, static_cast<int>(year / 100));
    two(text + 2, static_cast<int>(year % 100));
    text[4] = '-';
    two(text + 5, utc.tm_mon + 1);
    text[7] = '-';
    two(text + 8, utc.tm_mday);
    text[10] = 'T';
    two(text + 11, utc.tm_hour);
    text[13] = ':';
    two(text + 14, utc.tm_min);
    text[16] = ':';
    two(text + 17, utc.tm_sec);
    text[19] = 'Z';
    return 20;
}

// Whether a text is well-formed UTF-8: the state file's texts are mended to be, so a text that
// is not goes the slow way, through the library's own escaping and replacement.
bool wellFormedUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80           ? 1
                        : (byte >> 5) == 0x6  ? 2
                        : (byte >> 4) == 0xE  ? 3
                        : (byte >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        const uint32_t first = byte;
        const auto next = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        if ((length == 2 && first < 0xC2) || (length == 3 && first == 0xE0 && next < 0xA0) ||
            (length == 3 && first == 0xED && next >= 0xA0) ||
            (length == 4 && first == 0xF0 && next < 0x90) || (length == 4 && first > 0xF4) ||
            (length == 4 && first == 0xF4 && next >= 0x90))
            return false;
        i += length;
    }
    return true;
}

// One workunit's object, written as the library would dump it two levels deep, member by
// member: a hundred thousand of them are written in the time a table takes.
class WorkunitText {
  public:
    explicit WorkunitText(std::string& out) : out_(out) {}

    void null(std::string_view key) { put(key).append("null"); }
    void boolean(std::string_view key, bool value) { put(key).append(value ? "true" : "false"); }
    void integer(std::string_view key, int64_t value) {
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        put(key).append(text, end);
    }
    void real(std::string_view key, double value) {
        if (!std::isfinite(value)) return null(key);
        char text[64];
        const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
        put(key).append(text, static_cast<size_t>(end - text));
    }
    // A float as the shortest decimal that reads back as the same float, as number() gives it.
    void shortest(std::string_view key, float value) {
        if (!std::isfinite(value)) return null(key);
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);
        double wide = value;
        std::from_chars(text, written.ptr, wide);
        real(key, wide);
    }
    void text(std::string_view key, std::string_view value) {
        std::string& out = put(key);
        if (!wellFormedUtf8(value)) {
            out += Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        out += '"';
        size_t run = 0;  // characters that stand as they are, appended together
        for (size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 0x1F && c != '"' && c != '\\') continue;
            out.append(value.substr(run, i - run));
            run = i + 1;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                default: {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                }
            }
        }
        out.append(value.substr(run)).append(1, '"');
    }
    void textOrNull(std::string_view key, std::string_view value) {
        if (value.empty()) return null(key);
        text(key, value);
    }
    // A time as two members: key in Unix seconds and key_utc in ISO 8601; both null when unknown.
    void time(std::string_view key, std::optional<int64_t> value) {
        char utc[40];
        const size_t length = key.size() + 4;
        if (length > sizeof utc) return;  // the keys are the program's own, and short
        std::memcpy(utc, key.data(), key.size());
        std::memcpy(utc + key.size(), "_utc", 4);
        const std::string_view utc_key(utc, length);
        if (!value) {
            null(key);
            return null(utc_key);
        }
        integer(key, *value);
        char iso[24];
        const size_t written = isoUtcChars(iso, *value);
        if (written == 0) return null(utc_key);
        put(utc_key).append(1, '"').append(iso, written).append(1, '"');
    }
    void end() { out_.append("\n    }"); }

  private:
    std::string& put(std::string_view key) {
        out_.append(first_ ? "{\n      \"" : ",\n      \"").append(key).append("\": ");
        first_ = false;
        return out_;
    }

    std::string& out_;
    bool first_ = true;
};

// The progress only where it is known: a task in progress tells it, uploading and uploaded
// results are done, and a result still waiting to run has not begun. The state file keeps no
// progress for a result that failed or was aborted.
void putProgress(WorkunitText& object, const wu& record) {
    constexpr std::string_view kKey = "progress_percent";
    if (record.in_progress) return object.shortest(kKey, record.current_progress);
    if (record.state == 4 || record.state == 5) return object.real(kKey, 100.0);
    if (record.state >= 0 && record.state <= 2) return object.real(kKey, 0.0);
    object.null(kKey);
}

void writeWorkunit(std::string& out, const TaskModel& model, const Task& task) {
    const wu& record = recordOf(model, task);
    const StateClass state = classifyState(record);
    const int64_t now = model.now;
    // A workunit that no result named keeps the record's defaults, which tell nothing.
    const bool has_result = !record.actname.empty();
    const bool running = record.in_progress;
    WorkunitText object(out);
    object.textOrNull("name", record.name);
    object.textOrNull("result_name", record.actname);
    object.textOrNull("application", record.app_name);
    object.textOrNull("version", record.app_version);
    has_result ? object.integer("state", record.state) : object.null("state");
    has_result || running ? object.text("state_name", stateName(record))
                          : object.null("state_name");
    const Json counted = countedAs(state);
    counted.is_null() ? object.null("counted_as")
                      : object.text("counted_as", counted.get_ref<const std::string&>());
    object.boolean("in_progress", running);
    has_result || running ? putProgress(object, record) : object.null("progress_percent");
    running ? object.shortest("cpu_seconds_at_checkpoint", record.cpu_used)
            : object.null("cpu_seconds_at_checkpoint");
    has_result && !running ? object.shortest("final_cpu_seconds", record.final_cpu_time)
                           : object.null("final_cpu_seconds");
    running&& record.elapsed_used >= 0 && std::isfinite(record.elapsed_used)
        ? object.real("elapsed_seconds_at_checkpoint", record.elapsed_used)
        : object.null("elapsed_seconds_at_checkpoint");
    running ? object.integer("slot", record.slot) : object.null("slot");
    object.time("start_time", running ? knownTime(record.start_time) : std::nullopt);

    std::optional<int64_t> time_left, completion;
    std::optional<bool> late;
    if (running) {
        const float timeleft = estimatedTimeLeft(record);
        // Whole seconds toward zero, as the report's hours, minutes and seconds show it.
        if (hasEstimate(record) && splitDuration(timeleft))
            time_left = static_cast<int64_t>(static_cast<double>(timeleft));
        completion = estimatedCompletion(record, now);
        late = completesAfterDeadline(record, now);
    }
    time_left ? object.integer("time_left_seconds", *time_left) : object.null("time_left_seconds");
    object.time("estimated_completion", completion);
    object.time("report_deadline", knownTime(record.report_deadline));
    late ? object.boolean("completes_after_deadline", *late)
         : object.null("completes_after_deadline");

    // What the task model adds.
    const Project* project = projectOf(model, task);
    const AppVersion* version = versionOf(model, task);
    project ? object.text("project", projectText(model, task)) : object.null("project");
    project ? object.textOrNull("project_url", project->master_url) : object.null("project_url");
    object.textOrNull("task", record.actname);
    object.text("status", statusCode(task.status));
    object.text("status_text", task.status_text);
    object.textOrNull("application_name", appName(appOf(model, task), record));
    version ? object.textOrNull("plan_class", version->plan_class) : object.null("plan_class");
    has_result ? object.text("resources", resourcesText(version)) : object.null("resources");
    object.boolean("uses_gpu", task.uses_gpu);
    task.elapsed ? object.real("elapsed_seconds", *task.elapsed) : object.null("elapsed_seconds");
    task.remaining ? object.real("remaining_seconds", *task.remaining)
                   : object.null("remaining_seconds");
    object.time("received_time", knownTime(record.received_time));
    has_result ? object.integer("exit_status", record.exit_status) : object.null("exit_status");
    object.end();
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
    // Written in pieces of some tens of kilobytes: one write a workunit would cost more.
    std::string piece;
    for (size_t n = 0; n < selected.size(); ++n) {
        piece.append(n > 0 ? ",\n    " : "    ");
        writeWorkunit(piece, model, model.tasks[selected[n]]);
        if (piece.size() >= 65536) {
            out << piece;
            piece.clear();
        }
    }
    out << piece;
    out << "\n  ]\n}\n";
}

}  // namespace tovrik

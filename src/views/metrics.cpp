// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics for Prometheus in the text exposition format 0.0.4.
#include "views/metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/text_mend.h"

namespace tovrik {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none.
size_t utf8Length(std::string_view text) {
    // Reads the first byte unchecked, so text must not be empty; escapeLabelValue only passes
    // value.substr(i) with i below the size. An ASCII byte is 1 at once, and any other lead goes
    // to readUtf8, whose length 0 marks a bad sequence.
    if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
    return readUtf8(text).length;
}

// The help text of a family: backslash and line feed escaped, as the format asks.
std::string escapeHelp(std::string_view help) {
    std::string out;
    for (const char c : help) {
        // Only backslash and line feed are escaped here; a double quote stands as it is in a help
        // line, unlike in a label value.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// A percent as a ratio: the double nearest to the percent's shortest decimal moved two places,
// so that 45.67 % is 0.4567, not the 0.45669999718666077 of the float widened and divided.
double ratioOfPercent(float percent) {
    char text[64];
    // Three characters are held back for the "e-2" appended below; 45.67f gives "45.67", which
    // becomes "45.67e-2".
    auto written = std::to_chars(text, text + sizeof text - 3, percent, std::chars_format::fixed);
    // When the fixed text does not fit, the float is widened and divided instead.
    if (written.ec != std::errc{}) return static_cast<double>(percent) / 100;
    for (const char c : {'e', '-', '2'}) *written.ptr++ = c;
    double ratio = 0;
    // Parses "45.67e-2" as 0.4567, the double nearest that decimal.
    std::from_chars(text, written.ptr, ratio);
    return ratio;
}

// What one project's label gathers of the tasks kept. Projects are told apart by the label
// they show, so two projects of one name share their series instead of repeating them.
struct ProjectTotals {
    std::string label;
    StatusCounts statuses{};
    int late = 0;
    std::optional<int64_t> next_deadline;
};

// projects keeps the labels in the order they first arrive, and by_label maps each label to its
// index there.
struct Totals {
    std::vector<ProjectTotals> projects;  // in the order of the state file
    std::unordered_map<std::string, size_t> by_label;

    ProjectTotals& of(const std::string& label) {
        // The new label's index is the size of projects before the push below, so the map and the
        // vector stay in step; a label already there returns its entry unchanged.
        const auto [it, added] = by_label.try_emplace(label, projects.size());
        if (added) projects.push_back(ProjectTotals{label, {}, 0, std::nullopt});
        return projects[it->second];
    }
};

// The projects the query keeps, by the rule that keeps tasks: name or URL.
bool projectKept(const TaskModel& model, size_t index, const TaskQuery& query) {
    // An empty project text keeps every project; the index is used for both project_names and the
    // list's projects.
    return query.project.empty() || containsText(model.project_names[index], query.project) ||
           containsText(model.list->projects[index].master_url, query.project);
}

// Seeds every kept project first, so one without tasks still prints zeros, then adds each selected
// task to the entry of its label.
Totals gather(const TaskModel& model, const TaskQuery& query, const std::vector<size_t>& selected) {
    Totals totals;
    // Every attached project, with tasks or without, so that its zeros are there.
    for (size_t i = 0; i < model.project_names.size(); ++i)
        if (projectKept(model, i, query)) totals.of(model.project_names[i]);
    // A task whose label the first pass did not add gets a new entry at the end.
    for (const size_t i : selected) {
        const Task& task = model.tasks[i];
        ProjectTotals& project = totals.of(projectText(model, task));
        ++project.statuses[static_cast<size_t>(task.status)];
        if (task.late) ++project.late;
        const int64_t deadline = recordOf(model, task).report_deadline;
        // Only unfinished tasks with a known status and a positive deadline count; value_or makes
        // the first deadline the start, so deadlines 200 then 150 leave 150.
        if (!task.finished && task.status != TaskStatus::kUnknown && deadline > 0)
            project.next_deadline = std::min(deadline, project.next_deadline.value_or(deadline));
    }
    return totals;
}

void printClient(std::ostream& out, const TaskModel& model) {
    // When it is not known whether the client runs, the whole family is left out rather than
    // guessed.
    if (model.client_running) {
        printMetricFamily(out, "boinc_client_running", "gauge",
                          "Whether a BOINC client holds the data directory's lockfile: 1 while "
                          "it runs, 0 once it has stopped.");
        printMetricSample(out, "boinc_client_running", {}, *model.client_running ? 1 : 0);
    }
    printMetricFamily(out, "boinc_client_run_mode", "gauge",
                      "The run mode the user set for each resource: 1 for the mode in force, 0 "
                      "for the others.");
    const struct {
        const char* resource;
        int32_t request;
    } resources[] = {{"cpu", model.list->client.run_request},
                     {"gpu", model.list->client.gpu_run_request}};
    for (const auto& resource : resources) {
        // A request whose name is none of the three modes gives 0 in every series of its resource.
        const std::string_view in_force = runModeName(resource.request);
        for (const std::string_view mode : {"always", "auto", "never"})
            printMetricSample(out, "boinc_client_run_mode",
                              {{"resource", resource.resource}, {"mode", mode}},
                              mode == in_force ? 1 : 0);
    }
}

// Every listed status has a series for each project, zeros included, so a series does not vanish
// when its count falls to nothing.
void printTaskCounts(std::ostream& out, const Totals& totals) {
    printMetricFamily(out, "boinc_tasks", "gauge", "Tasks of each project in each status.");
    for (const ProjectTotals& project : totals.projects) {
        for (const TaskStatus status : kTaskStatuses)
            printMetricSample(out, "boinc_tasks",
                              {{"project", project.label}, {"status", statusCode(status)}},
                              project.statuses[static_cast<size_t>(status)]);
        // A result state no client writes: counted, so that the sum is every task, but no
        // series of its own until there is one.
        if (const int unknown = project.statuses[static_cast<size_t>(TaskStatus::kUnknown)])
            printMetricSample(
                out, "boinc_tasks",
                {{"project", project.label}, {"status", statusCode(TaskStatus::kUnknown)}},
                unknown);
    }
    // Every project gets a sample, 0 included.
    printMetricFamily(out, "boinc_tasks_late", "gauge",
                      "Tasks whose estimated completion is after their report deadline.");
    for (const ProjectTotals& project : totals.projects)
        printMetricSample(out, "boinc_tasks_late", {{"project", project.label}}, project.late);
}

// One line per task that holds a slot: as many as the host has slots, however long the queue.
void printSlotTasks(std::ostream& out, const TaskModel& model,
                    const std::vector<size_t>& selected) {
    // The slot is kept as text since it only serves as a label; facts points into model.tasks,
    // which outlives the rows.
    struct Row {
        std::string project, application, task, slot;
        const Task* facts;
    };
    std::vector<Row> rows;
    std::unordered_set<std::string> seen;  // a damaged state file may name a task twice
    for (const size_t i : selected) {
        const Task& task = model.tasks[i];
        const wu& record = recordOf(model, task);
        // A negative active task state means the task holds no slot, so it gets no per-task
        // series.
        if (record.active_task_state < 0) continue;
        Row row{projectText(model, task), applicationText(model, task), record.actname,
                std::to_string(record.slot), &task};
        // The NUL between fields keeps "ab" with "c" apart from "a" with "bc"; a repeated key gets
        // no second row.
        if (!seen.insert(row.project + '\0' + row.application + '\0' + row.task + '\0' + row.slot)
                 .second)
            continue;
        rows.push_back(std::move(row));
    }
    // Prints the family's header even when no row has a value; a row whose value_of gives none is
    // left out of that family only.
    const auto family = [&](const char* name, const char* help, auto value_of) {
        printMetricFamily(out, name, "gauge", help);
        for (const Row& row : rows) {
            const std::optional<double> value = value_of(*row.facts);
            if (!value) continue;
            printMetricSample(out, name,
                              {{"project", row.project},
                               {"application", row.application},
                               {"task", row.task},
                               {"slot", row.slot}},
                              *value);
        }
    };
    family("boinc_task_progress_ratio",
           "How far a task that holds a slot has come, from 0 to 1, by its last checkpoint.",
           [](const Task& task) -> std::optional<double> {
               if (!task.progress || !std::isfinite(*task.progress)) return std::nullopt;
               // Clamped so a checkpoint a little past 100 % or below 0 % stays within 0 to 1.
               return std::clamp(ratioOfPercent(*task.progress), 0.0, 1.0);
           });
    family("boinc_task_elapsed_seconds", "Wall-clock seconds a task that holds a slot has run.",
           [](const Task& task) { return task.elapsed; });
    family("boinc_task_remaining_seconds",
           "Estimated seconds a task that holds a slot still has to compute.",
           [](const Task& task) { return task.remaining; });
    family("boinc_task_deadline_timestamp_seconds",
           "Report deadline of a task that holds a slot, in seconds since the epoch.",
           [&model](const Task& task) -> std::optional<double> {
               const int64_t deadline = recordOf(model, task).report_deadline;
               // A deadline of 0 or less is unknown and gets no sample.
               if (deadline <= 0) return std::nullopt;
               return static_cast<double>(deadline);
           });
}

}  // namespace

void printMetricFamily(std::ostream& out, std::string_view name, std::string_view type,
                       std::string_view help) {
    out << "# HELP " << name << ' ' << escapeHelp(help) << "\n# TYPE " << name << ' ' << type
        << '\n';
}

void printMetricSample(std::ostream& out, std::string_view name,
                       std::initializer_list<MetricLabel> labels, double value) {
    // With no labels the line is the bare name; otherwise the labels go in braces, joined by
    // commas, each value escaped and quoted.
    std::string line(name);
    if (labels.size() > 0) {
        char separator = '{';
        for (const MetricLabel& label : labels) {
            line += separator;
            line += label.name;
            line += "=\"";
            line += escapeLabelValue(label.value);
            line += '"';
            separator = ',';
        }
        line += '}';
    }
    out << line << ' ' << metricValue(value) << '\n';
}

// Backslash, double quote and line feed are escaped; each well-formed UTF-8 sequence is copied
// whole, and a byte that starts none becomes one replacement character before the loop moves on a
// single byte.
std::string escapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else if (const size_t length = utf8Length(value.substr(i))) {
            out.append(value.substr(i, length));
            i += length;
            continue;
        } else {
            out += kReplacementCharacter;
        }
        ++i;
    }
    return out;
}

std::string metricValue(double value) {
    // The exposition format spells these NaN, +Inf and -Inf.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    // Whole numbers, timestamps above all, in full: 1600000000, not 1.6e+09.
    const bool whole = std::trunc(value) == value && std::fabs(value) < 1e15;
    const auto written =
        whole ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// The selection is made once and shared by the project totals and the slot series, so both count
// the same tasks; the families come in the order of the calls below.
void printTaskMetrics(std::ostream& out, const TaskModel& model, const TaskQuery& query,
                      std::optional<double> state_file_modified) {
    const std::vector<size_t> selected = selectTasks(model, query);
    const Totals totals = gather(model, query, selected);
    printClient(out, model);
    printTaskCounts(out, totals);
    printSlotTasks(out, model, selected);
    printMetricFamily(out, "boinc_project_next_deadline_timestamp_seconds", "gauge",
                      "The earliest report deadline of a project's unfinished tasks, in "
                      "seconds since the epoch.");
    for (const ProjectTotals& project : totals.projects)
        if (project.next_deadline)
            printMetricSample(out, "boinc_project_next_deadline_timestamp_seconds",
                              {{"project", project.label}},
                              static_cast<double>(*project.next_deadline));
    // Left out when the state file's time is not known, rather than printed as 0.
    if (state_file_modified) {
        printMetricFamily(out, "boinc_state_file_modified_timestamp_seconds", "gauge",
                          "When the BOINC client last wrote the state file that was read, in "
                          "seconds since the epoch.");
        printMetricSample(out, "boinc_state_file_modified_timestamp_seconds", {},
                          *state_file_modified);
    }
}

// Entries of one project name are merged into the first entry of that name, so a label has one
// series; the sums saturate instead of overflowing.
void printJobLogMetrics(std::ostream& out, const std::vector<JobLogTotals>& totals) {
    std::vector<JobLogTotals> merged;  // in the order the names first come
    for (const JobLogTotals& project : totals) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const JobLogTotals& m) {
            return m.project == project.project;
        });
        if (same == merged.end()) {
            merged.push_back(project);
            continue;
        }
        same->tasks = saturatingAdd(same->tasks, project.tasks);
        same->elapsed_seconds = saturatingAdd(same->elapsed_seconds, project.elapsed_seconds);
        same->cpu_seconds = saturatingAdd(same->cpu_seconds, project.cpu_seconds);
    }
    const struct {
        const char* name;
        const char* help;
        // A plain function pointer, which the captureless lambdas below convert to.
        double (*value)(const JobLogTotals&);
    } families[] = {
        {"boinc_tasks_completed_total",
         "Tasks the client finished, as its job log of the project records them.",
         [](const JobLogTotals& t) { return static_cast<double>(t.tasks); }},
        {"boinc_task_elapsed_seconds_total",
         "Wall-clock seconds of the finished tasks of the project's job log.",
         [](const JobLogTotals& t) { return t.elapsed_seconds; }},
        {"boinc_task_cpu_seconds_total",
         "CPU seconds of the finished tasks of the project's job log.",
         [](const JobLogTotals& t) { return t.cpu_seconds; }},
    };
    // Each family prints its header and then one sample per merged project, as counters.
    for (const auto& family : families) {
        printMetricFamily(out, family.name, "counter", family.help);
        for (const JobLogTotals& project : merged)
            printMetricSample(out, family.name, {{"project", project.project}},
                              family.value(project));
    }
}

// Printed whether or not the read succeeded, with 1 or 0, so a failed read still yields a series.
void printReadSuccess(std::ostream& out, bool success) {
    printMetricFamily(out, "tovrik_read_success", "gauge",
                      "1 when tovrik read the BOINC client's state file, 0 when it could not.");
    printMetricSample(out, "tovrik_read_success", {}, success ? 1 : 0);
}

}  // namespace tovrik

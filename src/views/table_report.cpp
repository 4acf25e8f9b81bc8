// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/table_report.h"

#include <map>
#include <ostream>
#include <vector>

#include "core/text_format.h"
#include "views/task_table.h"

namespace tovrik {
namespace {

constexpr const char* kReset = "\033[0m";

const char* toneColour(Tone tone) {
    switch (tone) {
        case Tone::kRunning:
            return "\033[1m";  // bold
        case Tone::kFailed:
            return "\033[31m";  // red
        case Tone::kFinished:
            return "\033[2m";  // dim
        case Tone::kPlain:
            break;
    }
    return "";
}

// "3 Running, 1 Waiting to run": the counts that are not 0, in the order of a task's life.
std::string statusCountsText(const StatusCounts& counts) {
    std::string text;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == 0) continue;
        if (!text.empty()) text += ", ";
        text += format("%d ", counts[s]) + statusLabel(static_cast<TaskStatus>(s));
    }
    return text.empty() ? "none" : text;
}

void printSummary(std::ostream& out, const TaskModel& model, const std::vector<size_t>& selected) {
    std::map<std::string, int> by_project;
    std::vector<std::string> late;
    int cpu_running = 0, gpu_running = 0, queued = 0;
    double queued_seconds = 0;
    for (const size_t i : selected) {
        const Task& task = model.tasks[i];
        ++by_project[projectText(model, task)];
        if (task.late) late.push_back(recordOf(model, task).actname);
        if (task.status == TaskStatus::kRunning) ++(task.uses_gpu ? gpu_running : cpu_running);
        if (!task.finished && task.remaining) {
            ++queued;
            queued_seconds += *task.remaining;
        }
    }
    out << "\nTasks by status: " << statusCountsText(countStatuses(model, selected)) << "\n";
    out << "Tasks by project: ";
    bool first = true;
    for (const auto& [project, count] : by_project) {
        out << (first ? "" : ", ") << count << " " << (project.empty() ? "(no project)" : project);
        first = false;
    }
    out << (first ? "none" : "") << "\n";
    out << format("Will miss their deadline: %zu", late.size());
    for (size_t i = 0; i < late.size(); ++i) out << (i == 0 ? " (" : ", ") << late[i];
    out << (late.empty() ? "" : ")") << "\n";
    out << format("Running: %d CPU task%s, %d GPU task%s\n", cpu_running,
                  cpu_running == 1 ? "" : "s", gpu_running, gpu_running == 1 ? "" : "s");
    out << "Queued work: " << durationCell(queued_seconds)
        << format(" (the remaining estimates of %d unfinished task%s)\n", queued,
                  queued == 1 ? "" : "s");
    if (model.client_running == false)
        out << "The BOINC client is not running: no task is being worked on.\n";
}

}  // namespace

void printTaskTable(std::ostream& out, const TaskModel& model, const TaskQuery& query, bool summary,
                    const TerminalTraits& traits) {
    const std::vector<size_t> selected = selectTasks(model, query);
    // Two passes over the cells, one for the widths and one to print, rather than a table of
    // every cell of a hundred thousand tasks held at once.
    // The widths do not depend on the order: taken in the state file's order, the records are
    // read one after the other instead of all over memory.
    Widths widths = headerWidths();
    {
        std::vector<bool> shown(model.tasks.size());
        for (const size_t i : selected) shown[i] = true;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i]) widenForTask(widths, model, model.tasks[i], !traits.colour);
    }
    widths = narrowToFit(widths, traits.width);
    out << tableLine(headerCells(), widths, traits.width) << "\n";
    // In the sorted order each line's task, record and task name lie anywhere in memory: ask
    // for them a few lines ahead, each once the one before it has come.
    constexpr size_t kTaskAhead = 24, kRecordAhead = 16, kNameAhead = 8;
    const auto ahead = [&](size_t n, size_t lines) -> const Task* {
        return n + lines < selected.size() ? &model.tasks[selected[n + lines]] : nullptr;
    };
    // One line's cells and text, their storage reused from line to line.
    Cells cells;
    std::string line;
    for (size_t n = 0; n < selected.size(); ++n) {
        if (const Task* later = ahead(n, kTaskAhead)) __builtin_prefetch(later);
        if (const Task* later = ahead(n, kRecordAhead))
            __builtin_prefetch(&recordOf(model, *later));
        if (const Task* later = ahead(n, kNameAhead))
            __builtin_prefetch(recordOf(model, *later).actname.data());
        const Task& task = model.tasks[selected[n]];
        Decorate decorate;
        if (traits.colour) {
            const char* tone = toneColour(toneOf(task));
            decorate = [&task, tone](Column column, std::string cell) {
                const char* colour = column == Column::kDeadline && task.late ? "\033[1;31m" : tone;
                return *colour ? colour + cell + kReset : cell;
            };
        }
        fillTaskCells(cells, model, task, !traits.colour);
        line.clear();
        appendTableLine(line, cells, widths, traits.width, decorate);
        line += '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    if (summary) printSummary(out, model, selected);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/project_table.h"

#include <ostream>

#include "core/host_words.h"
#include "core/text_format.h"

namespace tovrik {

std::vector<ProjectTasks> tasksByProject(const TaskModel& model) {
    std::vector<ProjectTasks> counts(model.list->projects.size());
    for (const Task& task : model.tasks) {
        const uint32_t project = recordOf(model, task).project;
        if (project >= counts.size()) continue;
        ProjectTasks& of = counts[project];
        ++of.total;
        if (task.status == TaskStatus::kRunning) ++of.running;
        ++of.by_status[static_cast<size_t>(task.status)];
    }
    return counts;
}

double totalShare(const WorkunitList& list) {
    double sum = 0;
    for (const Project& project : list.projects) sum += project.resource_share;
    return sum;
}

const Cells& projectHeaderCells() {
    static const Cells header{"Project", "Account", "Team",  "Credit",
                              "Average", "Share",   "Tasks", "Status"};
    return header;
}

Cells projectCells(const TaskModel& model, size_t index, const ProjectTasks& tasks,
                   bool short_share) {
    const Project& project = model.list->projects[index];
    const double share_total = totalShare(*model.list);
    const auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
    const std::string status = projectStatusText(project, model.client_running, model.now);
    return Cells{
        orDash(model.project_names[index]),
        orDash(project.user_name),
        orDash(project.team_name),
        groupedNumber(project.user_total_credit, 0),
        groupedNumber(project.user_expavg_credit, 2),
        short_share ? format("%.2f%%", sharePercent(project.resource_share, share_total))
                    : shareText(project.resource_share, share_total),
        tasks.running > 0 ? format("%d, %d running", tasks.total, tasks.running)
                          : format("%d", tasks.total),
        orDash(status),
    };
}

Widths fitRows(const Cells& header, const std::vector<Cells>& rows, std::optional<size_t> width,
               std::initializer_list<size_t> narrow_first) {
    Widths widths{};
    widen(widths, header);
    for (const Cells& row : rows) widen(widths, row);
    if (!width) return widths;
    size_t sum = widths.gap * (kColumnCount - 1);
    for (const size_t w : widths.of) sum += w;
    for (const size_t column : narrow_first) {
        if (sum <= *width) break;
        const size_t narrowest = std::max<size_t>(8, displayWidth(header[column]));
        size_t& w = widths[column];
        const size_t cut = w > narrowest ? std::min(sum - *width, w - narrowest) : 0;
        w -= cut;
        sum -= cut;
    }
    return narrowToFit(widths, width);
}

void printProjectTable(std::ostream& out, const TaskModel& model, bool summary,
                       const TerminalTraits& traits) {
    const WorkunitList& list = *model.list;
    if (list.projects.empty()) {
        out << "No projects are attached.\n";
        return;
    }
    const std::vector<ProjectTasks> tasks = tasksByProject(model);
    std::vector<Cells> rows;
    for (size_t i = 0; i < list.projects.size(); ++i)
        rows.push_back(projectCells(model, i, tasks[i], false));
    Widths widths = fitRows(projectHeaderCells(), rows, traits.width, {1, 2, 7});
    if (traits.width) {
        // A narrow line gives the share as its percentage alone.
        size_t sum = widths.gap * (kColumnCount - 1);
        for (const size_t w : fitRows(projectHeaderCells(), rows, std::nullopt, {}).of) sum += w;
        if (sum > *traits.width) {
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i] = projectCells(model, i, tasks[i], true);
            widths = fitRows(projectHeaderCells(), rows, traits.width, {1, 2, 7});
        }
    }
    out << tableLine(projectHeaderCells(), widths, traits.width) << '\n';
    for (const Cells& row : rows) out << tableLine(row, widths, traits.width) << '\n';
    if (!summary) return;
    double credit = 0, average = 0;
    int total = 0, running = 0;
    for (size_t i = 0; i < list.projects.size(); ++i) {
        credit += list.projects[i].user_total_credit;
        average += list.projects[i].user_expavg_credit;
        total += tasks[i].total;
        running += tasks[i].running;
    }
    out << "\nProjects: " << list.projects.size() << "\n";
    out << "Credit: " << groupedNumber(credit, 0) << " total, " << groupedNumber(average, 2)
        << " average\n";
    out << "Tasks: " << total << ", " << running << " running\n";
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/project_grid.h"

#include <string>

#include "core/project_name.h"

namespace tovrik {

// Counts each project's tasks and running tasks by the project index of the task's record. A task
// whose index lies outside the project list is left out of every row.
Grid projectGrid(const TaskModel& model) {
    Grid grid;
    grid.columns = {{"Project", false, 2, 12, false},
                    {"Tasks", true, 0, 5, false},
                    {"Running", true, 0, 7, false},
                    {"Status", false, 3, 10, false},
                    {"URL", false, 1, 8, true}};
    const std::vector<Project>& projects = model.list->projects;
    std::vector<size_t> tasks(projects.size()), running(projects.size());
    for (const Task& task : model.tasks) {
        const uint32_t project = recordOf(model, task).project;
        if (project >= projects.size()) continue;
        ++tasks[project];
        if (task.status == TaskStatus::kRunning) ++running[project];
    }
    for (size_t p = 0; p < projects.size(); ++p) {
        const Project& project = projects[p];
        std::string status;
        // Both flags join with a comma, as "Suspended by user, Won't get new tasks". With neither
        // flag the cell stays empty and the details show "-".
        if (project.suspended_via_gui) status = "Suspended by user";
        if (project.dont_request_more_work)
            status += std::string(status.empty() ? "" : ", ") + "Won't get new tasks";
        const std::string name = projectDisplayName(project);
        GridRow row;
        row.key = project.master_url;
        row.cells = {name, std::to_string(tasks[p]), std::to_string(running[p]), status,
                     project.master_url};
        // Holds the Tasks and Running counts as numbers, with 0 in the Project entry.
        row.order = {0, static_cast<double>(tasks[p]), static_cast<double>(running[p])};
        // A project with at least one running task gets the running tone.
        row.tone = running[p] > 0 ? Tone::kRunning : Tone::kPlain;
        row.details = {"Project              : " + name,
                       "URL                  : " + project.master_url,
                       "Tasks                : " + std::to_string(tasks[p]),
                       "Running              : " + std::to_string(running[p]),
                       "Status               : " + (status.empty() ? "-" : status)};
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/project_table.h"

#include <ostream>

#include "core/host_words.h"
#include "core/text_format.h"

namespace tovrik {

std::vector<ProjectTasks> tasksByProject(const TaskModel& model) {
    // Has one entry per project index, so the result lines up with list->projects. Tasks whose
    // record names an index beyond the list are skipped, and by_status counts each task under its
    // TaskStatus value.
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
    // The sum is 0 when no project is attached.
    for (const Project& project : list.projects) sum += project.resource_share;
    return sum;
}

namespace {

// A project's row: numbers to the right; Account, Team, Status and then the name give way.
std::vector<GridColumn> projectColumns() {
    return {{"Project", false, 4, 8, false}, {"Account", false, 1, 8, false},
            {"Team", false, 2, 8, false},    {"Credit", true, 0, 8, false},
            {"Average", true, 0, 8, false},  {"Share", true, 0, 8, false},
            {"Tasks", false, 0, 8, false},   {"Status", false, 3, 10, false}};
}

std::vector<std::string> projectCells(const TaskModel& model, size_t index,
                                      const ProjectTasks& tasks, bool short_share) {
    // Gives the cells in the order of projectColumns(), with "-" for an empty name, account or
    // team. With short_share the Share cell is only the percentage to two places, as "66.67%";
    // otherwise it is shareText's fuller form. Tasks reads "5" or "5, 2 running".
    const Project& project = model.list->projects[index];
    const double share_total = totalShare(*model.list);
    const auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
    const std::string status = projectStatusText(project, model.client_running, model.now);
    return {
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

}  // namespace

Grid projectGrid(const TaskModel& model, bool short_share) {
    Grid grid;
    grid.columns = projectColumns();
    const std::vector<ProjectTasks> tasks = tasksByProject(model);
    for (size_t i = 0; i < model.list->projects.size(); ++i) {
        const Project& project = model.list->projects[i];
        GridRow row;
        row.key = project.master_url;
        row.cells = projectCells(model, i, tasks[i], short_share);
        // The text columns Project, Account and Team get 0; Credit, Average, Share and Tasks carry
        // their numbers as doubles.
        row.order = {0,
                     0,
                     0,
                     project.user_total_credit,
                     project.user_expavg_credit,
                     project.resource_share,
                     static_cast<double>(tasks[i].total)};
        row.tone = tasks[i].running > 0 ? Tone::kRunning : Tone::kPlain;
        // Adds one details line per column, its header padded to 21 characters before the colon,
        // then the URL, which has no column of its own.
        for (size_t c = 0; c < grid.columns.size(); ++c)
            row.details.push_back(format("%-21s: ", grid.columns[c].header.c_str()) + row.cells[c]);
        row.details.push_back(format("%-21s: ", "URL") + project.master_url);
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

Grid projectGridFor(const TaskModel& model, std::optional<size_t> width) {
    // Builds the grid with the full share text and measures every row with no width limit; the
    // column widths plus a gap between each pair give the table's width. For example, eight
    // columns summing 100 with a gap of 2 make 114, so at a width of 110 the grid is built again
    // with the short share.
    Grid grid = projectGrid(model, false);
    if (!width) return grid;
    std::vector<size_t> rows(grid.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    const GridWidths natural = fitGrid(grid, rows, std::nullopt);
    size_t sum = natural.gap * (natural.of.size() - 1);
    for (const size_t w : natural.of) sum += w;
    return sum > *width ? projectGrid(model, true) : grid;
}

void printProjectTable(std::ostream& out, const TaskModel& model, bool summary,
                       const TerminalTraits& traits) {
    const WorkunitList& list = *model.list;
    // Returns before printing anything else, so neither the grid nor the summary appears for an
    // empty list.
    if (list.projects.empty()) {
        out << "No projects are attached.\n";
        return;
    }
    // These counts serve only the summary totals below; the grid printed next counts its own.
    const std::vector<ProjectTasks> tasks = tasksByProject(model);
    printGrid(out, projectGridFor(model, traits.width), traits, "No projects are attached.");
    if (!summary) return;
    double credit = 0, average = 0;
    int total = 0, running = 0;
    // Sums credit and average credit over every project, with tasks and running tasks from the
    // same per-project counts.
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

// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/task_details.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/project_name.h"
#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// Labels are padded to 21 columns, so every value starts in the same column.
std::string labelled(const char* label, const std::string& value) {
    return format("%-21s: ", label) + value;
}

// A time of zero or less means none, shown as "-".
std::string dateOrDash(int64_t time) {
    return time > 0 ? dateText(time) : "-";
}

// No duration gives "-"; a known one is narrowed to float for durationText.
std::string durationOrDash(std::optional<double> seconds) {
    return seconds ? durationText(static_cast<float>(*seconds)) : "-";
}

}  // namespace

// Builds the same nineteen fixed lines as the table view does, then adds the lines of extra. The
// completion line is the only one that may be painted late, and only with colour.
std::vector<Segment> detailLines(const TaskModel& model, const Task& task, bool colour,
                                 const std::vector<std::string>& extra) {
    const wu& record = recordOf(model, task);
    const Project* project = projectOf(model, task);
    std::string project_text = project ? projectDisplayName(*project) : "-";
    if (project && !project->master_url.empty()) project_text += " (" + project->master_url + ")";
    const std::optional<int64_t> done = completionOf(model, task);
    std::string completion = done ? dateText(*done) : "-";
    if (task.late) completion += "  (after the report deadline)";
    std::string checkpoint = "-";
    if (record.checkpoint_written > 0) {
        checkpoint = dateText(record.checkpoint_written);
        if (model.now >= record.checkpoint_written)
            checkpoint += "  (" +
                          durationText(static_cast<float>(model.now - record.checkpoint_written)) +
                          " ago)";
    }
    const auto plain = [](std::string text) { return Segment{Paint::kPlain, printable(text)}; };
    std::vector<Segment> lines = {
        plain(labelled("Name", record.name)),
        plain(labelled("Application", record.app_name)),
        plain(labelled("App Version", record.app_version)),
        plain(labelled("Progress", task.progress
                                       ? format("%.2f%%", static_cast<double>(*task.progress))
                                       : "-")),
        plain(labelled("Wu Started", dateOrDash(record.start_time))),
        plain(labelled("CPU Time",
                       durationText(task.finished ? record.final_cpu_time : record.cpu_used))),
        plain(labelled("Est. Time Remaining", durationOrDash(task.remaining))),
        {colour && task.late ? Paint::kLate : Paint::kPlain,
         labelled("Est. Completion Time", completion)},
        plain(labelled("Report Deadline", dateOrDash(record.report_deadline))),
        plain(labelled("Project", project_text)),
        plain(labelled("Status", task.status_text)),
        plain(labelled("Resources", resourcesText(versionOf(model, task)))),
        plain(labelled("Elapsed", durationOrDash(task.elapsed))),
        plain(labelled("Received", dateOrDash(record.received_time))),
        plain(labelled("Last Checkpoint", checkpoint)),
        plain(labelled("Exit Status", format("%d", record.exit_status))),
        plain(labelled("Slot", record.active_task_state >= 0 ? format("%d", record.slot) : "-")),
        plain(labelled("Result", record.actname.empty() ? "-" : record.actname)),
        plain(labelled("Workunit", record.name)),
    };
    // Extra lines come after Workunit, plain and with their control characters blanked.
    for (const std::string& line : extra) lines.push_back(plain(line));
    return lines;
}

// The top is clamped so that the last line lands on the last free row. With 19 lines and height 8,
// room is 5 and the top is at most 14. With no more lines than room, it is 0.
size_t detailsFirst(size_t details_top, size_t lines, ScreenSize size) {
    const size_t room = size.height - 3;  // the title, an empty row, the keys
    return std::min(details_top, lines > room ? lines - room : 0);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/history_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <ostream>
#include <sstream>

#include "read/cycle.h"
#include "read/files.h"
#include "read/history.h"
#include "views/history_view.h"

namespace tovrik {

ChartStyle historyChartStyle(const Options& options, const TerminalTraits& terminal) {
    ChartStyle style;
    style.height = options.height;
    style.blocks = terminal.utf8;
    style.width = chartWidth(terminal);
    return style;
}

int runHistory(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
               const TerminalTraits& terminal, int64_t now) {
    if (!isDirectory(paths.directory)) {
        err << "tovrik: " << paths.directory << " is not a directory\n";
        return 1;
    }
    // Job logs need no state file: without one, each is named by its file. The readers'
    // own messages (about slots, say) have no place in this view.
    const std::vector<Project> projects = projectsForNames(paths, "job log files", err);
    xmlCleanupParser();
    // JSON gives UTC days for scripts on any host; the text gives the user's own days.
    const bool json = options.opt_json == 1;
    const History history = readHistory(paths.directory, projects, options.project_filter,
                                        dayStarts(now, options.days, json), json, err);
    if (json)
        printHistoryJson(out, history);
    else
        printHistory(out, history, historyChartStyle(options, terminal));
    out.flush();
    if (history.skipped > 0)
        err << "tovrik: " << history.skipped << (history.skipped == 1 ? " line" : " lines")
            << " of the job logs could not be read and " << (history.skipped == 1 ? "was" : "were")
            << " skipped\n";
    return 0;
}

}  // namespace tovrik

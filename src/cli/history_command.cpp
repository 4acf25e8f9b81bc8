// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/history_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <ostream>
#include <sstream>

#include "read/cycle.h"
#include "read/history.h"
#include "views/history_view.h"

namespace tovrik {
namespace {

bool isDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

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
    WorkunitList list;
    std::ostringstream ignored;
    const bool have_state = loadWorkunits(paths, list, ignored, ignored) == ReadStatus::kOk;
    xmlCleanupParser();
    if (!have_state) {
        err << "tovrik: the state file could not be read: projects are named by their job log "
               "files\n";
        list.projects.clear();
    }
    // JSON gives UTC days for scripts on any host; the text gives the user's own days.
    const bool json = options.opt_json == 1;
    const History history = readHistory(paths.directory, list.projects, options.project_filter,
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

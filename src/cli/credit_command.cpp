// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/credit_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "cli/history_command.h"
#include "read/cycle.h"
#include "read/files.h"
#include "read/notices.h"
#include "read/statistics.h"
#include "views/credit_view.h"
#include "views/notices_view.h"

namespace tovrik {
// Refuses a path that is not a directory with status 1; otherwise it reads the credit of the
// projects the state file names, prints text or JSON on out, and returns 0 even when the reader
// left warnings.
int runCredit(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
              const TerminalTraits& terminal, int64_t now) {
    if (!isDirectory(paths.directory)) {
        err << "tovrik: " << paths.directory << " is not a directory\n";
        return 1;
    }
    // The state file names the projects, and says which have no statistics yet.
    const std::vector<Project> projects = projectsForNames(paths, "statistics files", err);
    const CreditRead credit = readCredit(paths.directory, projects);
    // Frees libxml2's global parser state once the statistics files have been read, before any
    // output is written.
    xmlCleanupParser();
    // Without --days the chart covers 30 days; with --days, options.days_given is set and
    // options.days is passed instead.
    const std::vector<int64_t> days = utcDays(now, options.days_given ? options.days : 30);
    if (options.opt_json == 1) {
        printCreditJson(out, credit, days);
    } else {
        printCredit(out, credit, days, historyChartStyle(options, terminal));
    }
    out.flush();
    // The warnings are written only after out is flushed, so on a shared terminal they follow the
    // view.
    for (const std::string& warning : credit.warnings) err << "tovrik: " << warning << "\n";
    return 0;
}

int runNotices(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
               const TerminalTraits& terminal) {
    if (!isDirectory(paths.directory)) {
        err << "tovrik: " << paths.directory << " is not a directory\n";
        return 1;
    }
    const NoticesRead notices = readNotices(paths.directory);
    xmlCleanupParser();
    if (options.opt_json == 1)
        printNoticesJson(out, notices);
    else
        printNotices(out, notices, terminal.width);
    out.flush();
    for (const std::string& warning : notices.warnings) err << "tovrik: " << warning << "\n";
    // The note about notices kept only in memory is skipped with --json. It still goes to err, so
    // scripts that read the document on out never meet it.
    if (options.opt_json != 1)
        err << "tovrik: only the projects' news are kept on disk; the client's own notices and "
               "those of the schedulers live in its memory (the schedulers' messages are in the "
               "event log: tovrik --log)\n";
    return 0;
}

}  // namespace tovrik

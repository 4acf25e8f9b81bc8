// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --metrics: read, then print or replace the file of --output.
#include "cli/metrics_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>

#include "core/project_name.h"
#include "core/timefmt.h"
#include "read/atomic_file.h"
#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/datadir.h"
#include "read/disk_usage.h"
#include "read/job_log.h"
#include "read/xml_input.h"
#include "views/doctor_input.h"
#include "views/doctor_view.h"
#include "views/host_metrics.h"
#include "views/metrics.h"

namespace tovrik {
namespace {

// When the state file that a reading takes was last written, to the nanosecond the file
// system keeps.
std::optional<double> stateFileModified(const DataPaths& paths) {
    struct stat status {};
    if (stat(chooseStateFile(paths).c_str(), &status) != 0) return std::nullopt;
    return static_cast<double>(status.st_mtim.tv_sec) +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

// The job logs' totals of the projects the query keeps: by name or URL as for the tasks, and
// the logs of projects no longer attached by their file's name. Lines the counters skip are
// left out without a word: a timer's run has no reader for one.
std::vector<JobLogTotals> jobLogsOf(const DataPaths& paths, const WorkunitList& list,
                                    const TaskQuery& query) {
    uint64_t skipped = 0;
    std::vector<JobLogTotals> totals = jobLogTotals(paths.directory, list.projects, skipped);
    if (query.project.empty()) return totals;
    std::vector<JobLogTotals> kept;
    for (JobLogTotals& project : totals) {
        const auto attached = std::find_if(
            list.projects.begin(), list.projects.end(),
            [&](const Project& p) { return projectDisplayName(p) == project.project; });
        const bool match =
            containsText(project.project, query.project) ||
            (attached != list.projects.end() && containsText(attached->master_url, query.project));
        if (match) kept.push_back(std::move(project));
    }
    return kept;
}

// Prints the metrics of one reading to text; false when there was nothing to read.
bool readMetrics(const Options& options, const char* program, std::ostream& text,
                 std::ostream& err) {
    const auto directory =
        resolveDataDir(options.indir, getenv("BOINCDIR"), usualDataDirectories(), err);
    if (!directory) {
        err << "ERROR NO DIRECTORY SPECIFIED\n";
        cmd_usage(err, program);
        printReadSuccess(text, false);
        return false;
    }
    const DataPaths paths = buildPaths(*directory);
    WorkunitList list;
    // The readers' notes go to err: standard output holds the metrics alone.
    const ReadStatus status = loadWorkunits(paths, list, err, err);
    if (status == ReadStatus::kOk) {
        const TaskModel model = buildTaskModel(list, clientRunning(paths.directory), currentTime());
        TaskQuery query;
        query.project = options.project_filter;
        printTaskMetrics(text, model, query, stateFileModified(paths));
        // The disk is walked at every run: its figures are shown.
        std::ostringstream prefs_warnings;  // a timer's run has no reader for them
        const DiskReport disk = measureDiskReport(paths.directory, list, prefs_warnings);
        printHostMetrics(text, model, query, &disk);
        printJobLogMetrics(text, jobLogsOf(paths, list, query));
        // The doctor's counts: an alert on problems without reading its text.
        printFindingMetrics(
            text, readFindings(paths, list, options.log_source, options.unit, currentTime()));
    } else if (status == ReadStatus::kNotParsed) {
        err << "Document not parsed successfully.\n"
               "Check that you entered the correct directory for boinc\n";
    } else {
        err << "empty document\n";
    }
    xmlCleanupParser();
    printReadSuccess(text, status == ReadStatus::kOk);
    return status == ReadStatus::kOk;
}

}  // namespace

int runMetrics(const Options& options, const char* program, std::ostream& out, std::ostream& err) {
    std::ostringstream text;
    const bool read = readMetrics(options, program, text, err);
    if (options.output.empty()) {
        out << text.str();
        out.flush();
    } else if (const auto failure = replaceFile(options.output, text.str())) {
        err << "tovrik: " << *failure << '\n';
        return 1;
    }
    return read ? 0 : 1;
}

}  // namespace tovrik

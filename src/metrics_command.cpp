// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --metrics: read, then print or replace the file of --output.
#include "metrics_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>

#include "atomic_file.h"
#include "client_lock.h"
#include "cycle.h"
#include "datadir.h"
#include "metrics.h"
#include "timefmt.h"
#include "xml_input.h"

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

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/doctor_input.h"

#include <sys/stat.h>

#include <sstream>

#include "read/client_lock.h"
#include "read/disk_usage.h"
#include "read/event_log.h"
#include "read/job_log.h"
#include "read/journal_log.h"
#include "read/prefs_check.h"
#include "read/xml_input.h"
#include "views/doctor.h"

namespace tovrik {
namespace {

// Three days: 3 * 86400 = 259200 seconds.
constexpr int64_t kLogWindow = 3 * 86400;  // the event log's messages looked at
constexpr uint64_t kLogMessages = 5000;    // at most, the last ones
// Job log errors count only when they finished within the last day.
constexpr int64_t kJobLogWindow = 86400;

// The last write time in whole seconds; empty when stat fails, for example on a missing file.
std::optional<int64_t> modifiedTime(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<int64_t>(status.st_mtim.tv_sec);
}

// The recent event log: the files of the data directory when there are any (the client was
// started with --redirectio), else the unit's journal, unless a source is named.
void readRecentLog(const DataPaths& paths, const std::string& source, const std::string& unit,
                   int64_t now, DoctorInput& input) {
    LogFilter filter;
    filter.keep_general = true;
    filter.since = now - kLogWindow;
    const LogVisitor keep = [&input](const LogMessage& message) { input.log.push_back(message); };
    const std::vector<std::string> files = eventLogFiles(paths.directory);
    // "journal" skips the files, "file" never falls back to the journal, and any other source
    // prefers the files and falls back to the journal. log_found is set as soon as files exist,
    // even if none of their messages are recent.
    if (source != "journal" && !files.empty()) {
        input.log_found = true;
        readLogFiles(files, filter, kLogMessages, keep);
        return;
    }
    if (source == "file") return;
    JournalChoice choice;
    choice.unit = unit;
    JournalReader reader(filter);
    std::string error;
    // A journal that cannot be opened leaves log_found false and the log empty; the error text is
    // dropped.
    if (!openJournal(reader, choice, error)) return;
    readJournal(reader, kLogMessages, keep);
    // For the journal, found means at least one entry was read.
    input.log_found = reader.entries > 0;
}

void readJobErrors(const DataPaths& paths, const WorkunitList& list, int64_t now,
                   DoctorInput& input) {
    for (const JobLogSource& source : findJobLogs(paths.directory, list.projects)) {
        readJobLogFile(paths.directory + "/" + source.file_name, [&](const JobLogEntry& entry) {
            // Keeps only non-zero exit statuses within the window, capped at 10000 errors over all
            // projects together.
            if (entry.exit_status != 0 && entry.finished >= now - kJobLogWindow &&
                input.job_errors.size() < 10000)
                input.job_errors.push_back(
                    {source.project, std::string(entry.name), entry.finished, entry.exit_status});
        });
    }
}

}  // namespace

std::vector<Finding> readFindings(const DataPaths& paths, const WorkunitList& list,
                                  const std::string& log_source, const std::string& unit,
                                  int64_t now) {
    // model and disk are locals whose addresses input holds. They must outlive the call to
    // diagnose, which runs last in this scope.
    const TaskModel model = buildTaskModel(list, clientRunning(paths.directory), now);
    DoctorInput input;
    input.model = &model;
    input.now = now;
    input.state_modified = modifiedTime(chooseStateFile(paths));
    readRecentLog(paths, log_source, unit, now, input);
    readJobErrors(paths, list, now, input);
    // Warnings from reading the preferences are discarded here.
    std::ostringstream prefs_warnings;  // the findings say it
    const DiskReport disk = measureDiskReport(paths.directory, list, prefs_warnings);
    input.disk = &disk;
    // Both files are checked on every call; prefsFindings reports only those that were found and
    // are not well-formed.
    for (const char* file : {"global_prefs.xml", "global_prefs_override.xml"})
        input.prefs_files.push_back({file, checkPrefsFile(paths.directory + "/" + file)});
    return diagnose(input);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The client's job logs: one line per task that finished, appended to
// job_log_<escaped master URL>.txt in the data directory as
//   "%.0f ue %f ct %f fe %.0f nm %s et %f es %d"
// that is the time it finished, the run time the client first estimated, the CPU time, the
// estimated floating-point operations, the task's name, the elapsed time and the exit status.
// Clients before 7.2 end the line after the elapsed time. Logs of years hold a million lines,
// so they are read as a stream, a piece at a time.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/workunit.h"

namespace tovrik {

// One finished task.
struct JobLogEntry {
    int64_t finished = 0;     // Unix seconds
    double estimate = 0;      // "ue": the run time the client first estimated, seconds
    double cpu = 0;           // "ct": CPU seconds
    double fpops = 0;         // "fe": the workunit's estimated floating-point operations
    std::string_view name;    // "nm": the task's name; valid only while the entry is visited
    double elapsed = 0;       // "et": wall-clock seconds
    int32_t exit_status = 0;  // "es"; 0 on a line that has none
};

// The longest line read, line feed not counted. Real lines are some 150 bytes; a longer one is
// skipped whole without being held in memory.
inline constexpr size_t kMaxJobLogLine = 4096;

// Reads one line given without its line feed; empty when it is no job log line. Numbers out of
// range saturate. complete says the line ended with a line feed: only such a line may lack the
// exit status, since a line of today's layout cut short after its elapsed time looks the same.
std::optional<JobLogEntry> parseJobLogLine(std::string_view line, bool complete);

using JobLogVisitor = std::function<void(const JobLogEntry&)>;

// A reading that gets the log in pieces of any size.
struct JobLogScan {
    std::string partial;    // the start of a line whose line feed has not come yet
    bool overlong = false;  // the current line passed kMaxJobLogLine and is dropped to its end
    uint64_t entries = 0;   // lines read
    uint64_t skipped = 0;   // lines that were no job log line, too long or cut short
};

// Visits every line that the piece completes; keeps the start of an unfinished one.
void scanJobLog(JobLogScan& scan, std::string_view piece, const JobLogVisitor& visit);
// Ends the reading: a last line without its line feed is read as it stands.
void finishJobLog(JobLogScan& scan, const JobLogVisitor& visit);

enum class JobLogStatus {
    kRead,
    kMissing,     // no such file, or not a regular file (a FIFO or a directory counts as missing)
    kUnreadable,  // a regular file that cannot be opened (its permissions)
};
struct JobLogRead {
    JobLogStatus status = JobLogStatus::kMissing;
    uint64_t entries = 0;
    uint64_t skipped = 0;
};
// Reads a whole job log file, visiting each entry in file order.
JobLogRead readJobLogFile(const std::string& path, const JobLogVisitor& visit);

// "job_log_<escaped master URL>.txt".
std::string jobLogFileName(std::string_view master_url);

// A job log and the project it belongs to.
struct JobLogSource {
    std::string project;     // the project's name as views show it; the file name of a log whose
                             // project is no longer in the state file
    std::string master_url;  // empty for such a log
    std::string file_name;   // as it is on disk
};

// The job logs of a data directory: one per project of the state file, in its order (the file
// may not exist), then every other job_log_*.txt the directory lists, by name. A directory that
// cannot be listed gives the state file's projects only.
std::vector<JobLogSource> findJobLogs(const std::string& directory,
                                      const std::vector<Project>& projects);

// A project's figures over its whole job log.
struct JobLogTotals {
    std::string project;  // as in JobLogSource
    uint64_t tasks = 0;
    double elapsed_seconds = 0;
    double cpu_seconds = 0;
};

// The totals of every job log findJobLogs gives that can be read, in its order; the lines that
// were skipped are added to skipped. For the metrics' counters.
std::vector<JobLogTotals> jobLogTotals(const std::string& directory,
                                       const std::vector<Project>& projects, uint64_t& skipped);

// Sums that stop at the largest finite value instead of overflowing.
inline double saturatingAdd(double sum, double value) {
    const double result = sum + value;
    if (result > DBL_MAX) return DBL_MAX;
    if (result < -DBL_MAX) return -DBL_MAX;
    return result;
}
inline uint64_t saturatingAdd(uint64_t sum, uint64_t value) {
    return value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
}
inline uint64_t saturatingIncrement(uint64_t count) {
    return saturatingAdd(count, 1);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// --history: what the host finished over its last days, per project and per day, summed from
// the client's job logs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/workunit.h"
#include "read/job_log.h"

namespace tovrik {

// What a set of finished tasks adds up to. Sums saturate.
struct Figures {
    uint64_t tasks = 0;
    double elapsed = 0;  // seconds
    double cpu = 0;      // seconds
    // CPU time / elapsed time summed over the tasks whose elapsed time is above 0.
    double efficiency_sum = 0;
    uint64_t efficiency_tasks = 0;
    // Elapsed time / the client's first estimate, over the tasks whose estimate is above 0.
    double estimate_ratio_sum = 0;
    uint64_t estimate_tasks = 0;
};

void addEntry(Figures& figures, const JobLogEntry& entry);
void addFigures(Figures& sum, const Figures& more);
// The means; empty when no task counts toward them.
std::optional<double> meanElapsed(const Figures& figures);
std::optional<double> meanEfficiency(const Figures& figures);
std::optional<double> meanEstimateRatio(const Figures& figures);

struct ProjectHistory {
    JobLogSource source;
    Figures total;              // over the whole window
    std::vector<Figures> days;  // one per day of the window, oldest first
};

struct History {
    // The start of each day of the window, oldest first, then the end of the last day.
    std::vector<int64_t> day_starts;
    bool utc = false;                      // UTC days, else local days
    std::vector<ProjectHistory> projects;  // every job log that could be read
    Figures total;                         // the host: every project
    std::vector<Figures> total_days;
    uint64_t skipped = 0;  // lines of the job logs that were no job log lines
};

// The starts of the `days` calendar days that end with the day of now, local or UTC, followed
// by the start of the next day. Local days follow daylight saving time.
std::vector<int64_t> dayStarts(int64_t now, int days, bool utc);

// The day of the window a time falls on, or empty outside the window.
std::optional<size_t> dayIndex(const std::vector<int64_t>& day_starts, int64_t time);

// Reads the job logs of the directory (see findJobLogs) whose project name, URL or file name
// contains filter (letters of either case alike, as --project takes it everywhere), summing the
// tasks that finished within the window. A job log that exists but cannot be opened is named on
// err; one that is missing is left out.
History readHistory(const std::string& directory, const std::vector<Project>& projects,
                    const std::string& filter, std::vector<int64_t> day_starts, bool utc,
                    std::ostream& err);

}  // namespace tovrik

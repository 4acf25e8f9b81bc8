// SPDX-License-Identifier: GPL-3.0-or-later
// The client's credit statistics: statistics_<escaped master URL>.xml, one entry a UTC day on
// which a scheduler replied, each with the user's and the host's total and recent average
// credit. Days without a reply are missing. The client keeps save_stats_days (30) days; of the
// older entries it keeps only the newest, re-dated to the cutoff with its values unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/workunit.h"

namespace tovrik {

struct CreditDay {
    int64_t day = 0;  // a UTC midnight, Unix seconds
    double user_total = 0, user_average = 0, host_total = 0, host_average = 0;
};

struct ProjectCredit {
    std::string project;     // the state file's name, else the master URL, else the file name
    std::string master_url;  // from the file; empty when it names none
    std::string file_name;
    std::vector<CreditDay> days;  // ascending, one a day
    uint64_t dropped = 0;         // entries not used: no day, a number that is none (NaN, inf)
};

// Reads a statistics file's bytes. Entries out of order are sorted; of two for one day the
// later in the file wins, as the client overwrites a day's entry.
ProjectCredit parseStatistics(std::string_view bytes);

struct CreditRead {
    std::vector<ProjectCredit> projects;  // with statistics, in the state file's order, then others
    std::vector<std::string> without;     // projects of the state file with no statistics yet
    std::vector<std::string> warnings;    // one line each
};
CreditRead readCredit(const std::string& directory, const std::vector<Project>& projects);

// Gains of the host's (or user's) total credit.
struct Gains {
    // One value a day for the days asked: the day's total less the day before's, empty when
    // either entry is missing, or the day before is the oldest entry of a file that may have
    // been re-dated (it is 30 days or more older than the newest).
    std::vector<std::optional<double>> per_day;
    std::optional<double> today;
    std::optional<double> week;        // the newest total less that of the newest entry at least
    std::optional<int64_t> week_from;  // seven days older (or of the oldest), which is this day
};
// day_starts: the UTC midnights of the days asked, oldest first, the last one today.
Gains creditGains(const ProjectCredit& credit, const std::vector<int64_t>& day_starts, bool host);

// The UTC midnights of the last `days` days up to now's, oldest first.
std::vector<int64_t> utcDays(int64_t now, int days);

}  // namespace tovrik

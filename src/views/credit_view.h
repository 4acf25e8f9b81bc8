// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --credit: each project's credit from its statistics file, the gains of today and of
// the last seven days, and a chart of the host's credit gained per day.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "read/statistics.h"
#include "views/chart.h"

namespace tovrik {

// The table, then a chart per project and one for all projects together. day_starts are
// UTC midnights, oldest first, the last one today's.
void printCredit(std::ostream& out, const CreditRead& credit,
                 const std::vector<int64_t>& day_starts, const ChartStyle& style);

// The same as one JSON document: per project the newest figures, the gains and every day
// asked with its entry's totals (or null) and its gains (null for a gap).
void printCreditJson(std::ostream& out, const CreditRead& credit,
                     const std::vector<int64_t>& day_starts);

// The sum per day of the projects' gains; a day no project has a gain for stays a gap.
std::vector<std::optional<double>> totalGains(const CreditRead& credit,
                                              const std::vector<int64_t>& day_starts, bool host);

}  // namespace tovrik

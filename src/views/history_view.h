// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of --history: the figures of each project and of the host with a chart of the
// tasks finished per day, and the same figures as one JSON document.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "read/history.h"
#include "views/chart.h"

namespace tovrik {

// A duration rounded to the second as "1:02:03", from one day on as "3d 04:12:00"; "-" when
// it is beyond what 64-bit seconds hold.
std::string historyDuration(double seconds);

// The chart of tasks finished per day: the day chart every view uses (views/chart.h), each row
// indented by four columns, which its width takes into account.
std::vector<std::string> dayChart(const History& history, const std::vector<Figures>& days,
                                  const ChartStyle& style);

// The text view: a heading, a block per project and the host's totals; "no finished tasks
// recorded" when there is no job log.
void printHistory(std::ostream& out, const History& history, const ChartStyle& style);

// The same figures as one JSON document, each day by its UTC date.
void printHistoryJson(std::ostream& out, const History& history);

}  // namespace tovrik

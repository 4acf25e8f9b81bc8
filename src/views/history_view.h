// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of --history: the figures of each project and of the host with a chart of the
// tasks finished per day, and the same figures as one JSON document.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "read/history.h"

namespace tovrik {

// A duration rounded to the second as "1:02:03", from one day on as "3d 04:12:00"; "-" when
// it is beyond what 64-bit seconds hold.
std::string historyDuration(double seconds);

// The height of a day's bar: 0 for a day without tasks, else 1 to 8 in proportion to most,
// the tasks of the busiest day.
int chartLevel(uint64_t tasks, uint64_t most);

// The chart of tasks finished per day: for every 21 days a row of bars, two columns wide
// (block characters, or ASCII when block_characters is false), led by the date of its first
// day, then a row with each day's day of the month beneath its bar.
std::vector<std::string> dayChart(const History& history, const std::vector<Figures>& days,
                                  bool block_characters);

// The text view: a heading, a block per project and the host's totals; "no finished tasks
// recorded" when there is no job log.
void printHistory(std::ostream& out, const History& history, bool block_characters);

// The same figures as one JSON document, each day by its UTC date.
void printHistoryJson(std::ostream& out, const History& history);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The printed report: the full listing or the in-progress view, and the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "core/workunit.h"

namespace tovrik {

using Clock = int64_t (*)();

// How the report names and counts a record's state.
enum class StateClass { kReady, kFinished, kInProgress, kOther };
StateClass classifyState(const wu& record);

// The counts of the summary: records outside the three classes are in none of them.
struct Totals {
    int32_t ready = 0;
    int32_t finished = 0;
    int32_t in_progress = 0;
};

// Walks the workunits in list order, counting each, and hands show those that the view selects:
// all of them, or only those in progress when progress is 1. The spare record is neither shown
// nor counted; nothing is when the first record has no name.
Totals walkWorkunits(const WorkunitList& list, int progress,
                     const std::function<void(const wu&, StateClass)>& show);

// Prints the list: progress 1 selects the in-progress view, any other value the full listing;
// a summary other than 0 adds the counts. Prints nothing when the first record has no name.
void printWorkunits(std::ostream& out, const WorkunitList& list, int progress, int summary,
                    Clock now = nullptr);

}  // namespace tovrik

// The printed report: the full listing or the in-progress view, and the summary.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "workunit.h"

namespace tovrik {

using Clock = int64_t (*)();

// How the report names and counts a record's state.
enum class StateClass { kReady, kFinished, kInProgress, kOther };
StateClass classifyState(const wu& record);

// Prints the list: progress 1 selects the in-progress view, any other value the full listing;
// a summary other than 0 adds the counts. Prints nothing when the first record has no name.
void printWorkunits(std::ostream& out, const WorkunitList& list, int progress, int summary,
                    Clock now = nullptr);

}  // namespace tovrik

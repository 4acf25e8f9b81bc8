// SPDX-License-Identifier: GPL-3.0-or-later
// What one pass of the live monitor shows: the rows of the screen as text with a colour role,
// built from the workunit list. Drawing them is the monitor's business; nothing here uses curses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/workunit.h"

namespace tovrik {

// How a row is drawn: the title in reverse video, a block in its colour, an estimated
// completion after the report deadline in the warning colour, the rest plainly.
enum class RowRole { kTitle, kBlock, kLate, kPlain };

struct ScreenRow {
    int row = 0;  // screen row, 0 at the top
    RowRole role = RowRole::kPlain;
    std::string text;
    bool operator==(const ScreenRow&) const = default;
};

// The records the monitor shows, one per active task.
struct MonitorEntries {
    std::vector<size_t> positions;  // indices into the list's records, in list order
    // A task has no record in progress to show: the state file is being rewritten, or a task's
    // result is missing from it.
    bool problem = false;
};

// Takes the records in progress in list order, one for each of the slots tasks. A record that
// is neither in progress nor given a state (state 0) before all are found, or running out of
// workunit records, is the problem case; records in other states are passed over.
MonitorEntries selectEntries(const WorkunitList& list, int32_t slots);

// The rows of a pass: the title on row 0 (with a note when the client is not running), then for
// entry x its nine-line block from row 2 + 12x and "Press q to exit" on row 13 + 12x; or, in the
// problem case, the title and the problem message. now is the present second.
std::vector<ScreenRow> monitorRows(const WorkunitList& list, const MonitorEntries& entries,
                                   bool client_stopped, int64_t now);

}  // namespace tovrik

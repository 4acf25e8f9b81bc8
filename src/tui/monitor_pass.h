// SPDX-License-Identifier: GPL-3.0-or-later
// A pass of the table monitor over the data directory: the state file read again only when it
// changed, else only the slot files that changed, and only the tasks in slots decided again.
// Nothing here uses curses.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/task.h"
#include "read/datadir.h"
#include "read/state_reader.h"
#include "read/xml_input.h"

namespace tovrik {

// The slot files a task's progress is read from, as a look without opening them finds them.
struct SlotStamps {
    FileStamp state, checkpoint;  // state.sah, boinc_task_state.xml
    bool operator==(const SlotStamps&) const = default;
};

// What the monitor holds of the host between passes.
struct HostWatch {
    DataPaths paths;
    WorkunitList list;
    StateFileStamps stamps;  // of the state files as they were before the last reading
    int64_t read_time = 0;
    ReadStatus failure = ReadStatus::kOk;
    TaskModel model;
    bool built = false;              // model holds the last reading's tasks
    std::vector<size_t> slot_tasks;  // the tasks (indices into model.tasks) in slots
    // Their slot files as they were before they were last read; empty: to be read.
    std::vector<SlotStamps> slot_stamps;
    // The first second at which a task not in a slot becomes late: the model is built anew.
    std::optional<int64_t> late_from;
};

enum class PassChange { kNone, kTasks, kAll, kFailed };

struct PassOutcome {
    PassChange change = PassChange::kNone;
    std::vector<size_t> tasks;  // with kTasks: the tasks whose entries changed
    std::vector<Task> before;   // their entries before the pass
};

// A pass at the present second now. The state file is read again when asked to or when it
// changed (kAll); otherwise the slot files that changed are read, the tasks in slots decided
// again, and those whose entries changed are told (kTasks), or none (kNone). The model is built
// anew (kAll) when the clock went back or a task not in a slot turns late. kFailed: the state
// file could not be read (watch.failure says why). The readers' messages go to out and err.
PassOutcome watchPass(HostWatch& watch, bool read_state, int64_t now, std::ostream& out,
                      std::ostream& err);

}  // namespace tovrik

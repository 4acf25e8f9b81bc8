// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the state file's reader: the element names it takes, one reading's state, and the
// handlers of each kind of record. Only the reader's own files include this.
//
// Only the children of the root, their children, and the children of an active task or of an
// app version's coproc are looked at; a value is the text directly inside its element.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "core/workunit.h"
#include "read/sax_cursor.h"
#include "read/state_names.h"

namespace tovrik::state {

// The values of one "active_task". Kept from task to task, so that a child missing from a task
// takes the value of the task before it: the client writes every child, so only a damaged file
// lacks one, and the report of such a file stays the same from one release to the next.
struct ActiveTask {
    std::string result_name;
    int32_t slot = 0;
    float checkpoint_cpu_time = 0;
    double checkpoint_fraction = -1;
    double checkpoint_elapsed = -1;
};

// One reading of the state file as the parser reports it, element by element.
struct Reading {
    WorkunitList& list;
    const std::string& slotsPath;
    std::ostream& out;
    std::ostream& err;
    SaxCursor cursor;
    NameTable<Name, std::size(kNames)> names{kNames};

    Name top = Name::kOther;     // the open child of the root
    Name middle = Name::kOther;  // the open active task, coproc, transfer or GPU list below it
    Name inner = Name::kOther;   // the open running transfer or GPU below that
    Name field = Name::kOther;   // the open element whose text is a value

    wu result;  // a result's values, until its end
    std::string plan_class;
    uint32_t last_version = wu::kNone;  // the app version the result before was given
    ActiveTask task;                    // carried from task to task within one active_task_set
    int32_t task_state = 0;
    Project project;
    App app;
    AppVersion version;
    Transfer file;  // a file's values, kept when it has a transfer
    bool file_has_transfer = false;
    Gpu gpu;

    Reading(WorkunitList& l, const std::string& s, std::ostream& o, std::ostream& e)
        : list(l), slotsPath(s), out(o), err(e) {}

    // The value of the element that opens now is its text.
    void beginField(Name name) {
        field = name;
        cursor.capture();
    }

    [[gnu::always_inline]] inline void startElement(size_t depth, const xmlChar* localname,
                                                    bool unbound_prefix);
    [[gnu::always_inline]] inline void endElement(size_t depth);
};

// The project that elements read now belong to: the last one written before them.
inline uint32_t currentProject(const WorkunitList& list) {
    return list.projects.empty() ? wu::kNone : static_cast<uint32_t>(list.projects.size() - 1);
}

// The tasks' records (state_tasks.cpp): a child of the root opens, one of its children opens,
// a value is read, the element closes.
void startWorkunit(Reading& reading);
void startResult(Reading& reading);
void workunitChild(Reading& reading, Name name);
void resultChild(Reading& reading, Name name);
void activeTaskSetChild(Reading& reading, Name name);
void workunitField(Reading& reading, Name name, const std::string& text);
void resultField(Reading& reading, Name name, const std::string& text);
void activeTaskField(Reading& reading, Name name, const std::string& text);
void endWorkunit(Reading& reading);
void endResult(Reading& reading);
void endActiveTask(Reading& reading);

// The apps' records (state_host.cpp): apps, app versions and the client's facts.
void startAppVersion(Reading& reading);
void appChild(Reading& reading, Name name);
void appVersionChild(Reading& reading, Name name);
void appField(Reading& reading, Name name, const std::string& text);
void appVersionField(Reading& reading, Name name, const std::string& text);
void coprocField(Reading& reading, Name name, const std::string& text);
void clientField(Reading& reading, Name name, const std::string& text);
uint32_t addAppVersion(WorkunitList& list, AppVersion version);

// A project's scheduler and credit figures (state_projects.cpp).
void projectChild(Reading& reading, Name name);
void projectField(Reading& reading, Name name, const std::string& text);

// Files and their transfers (state_transfers.cpp): the file's own children, those of its
// persistent_file_xfer (middle) and of the running file_xfer (inner).
void startFile(Reading& reading);
void fileChild(Reading& reading, Name name);
void transferChild(Reading& reading, Name name);
void runningTransferChild(Reading& reading, Name name);
void fileField(Reading& reading, Name name, const std::string& text);
void transferField(Reading& reading, Name name, const std::string& text);
void endFile(Reading& reading);

// The machine (state_machine.cpp): host_info with its GPUs, time_stats, and the client's
// settings near the end of the file.
void hostInfoChild(Reading& reading, Name name);
void gpuListChild(Reading& reading, Name name);
void gpuChild(Reading& reading, Name name);
void timeStatsChild(Reading& reading, Name name);
void hostInfoField(Reading& reading, Name name, const std::string& text);
void gpuField(Reading& reading, Name name, const std::string& text);
void timeStatsField(Reading& reading, Name name, const std::string& text);
void endGpu(Reading& reading);

}  // namespace tovrik::state

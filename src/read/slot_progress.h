// SPDX-License-Identifier: GPL-3.0-or-later
// A running task's progress, read from the files the client and its application keep in the
// task's slot directory.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/workunit.h"

namespace tovrik {

// The path of a file in a slot directory: the slots path, the slot number, "/", the file.
std::string slotFilePath(const std::string& slotsPath, int32_t slot, const char* file);

enum class ProgressLine { kCannotOpen, kNotFound, kFound };

// Reads the first line holding "prog" from an application's state.sah. The number starts at
// the line's seventh character and is cut after six characters (the fraction done of a line
// "<prog>0.12345678</prog>"); percent receives it times 100. Reading stops after 16 MB, as if
// the file ended there.
ProgressLine readProgressLine(const std::string& path, float& percent);

// What the client writes to a slot's boinc_task_state.xml at every checkpoint.
struct TaskCheckpoint {
    double cpu_time = -1;
    double elapsed_time = -1;
    double fraction_done = -1;
    int64_t written = 0;  // the file's modification time: when the checkpoint was made
};
std::optional<TaskCheckpoint> readTaskCheckpoint(const std::string& path);

// Refreshes a running task's progress: from its slot's state.sah progress line, else from the
// slot's boinc_task_state.xml, else from the checkpoint the state file gave. Marks the record
// in progress when one of them gives the progress; otherwise leaves it as it was and, when no
// state.sah could be opened, writes "Cannot open <path>" to err.
void updateProgress(wu& currwu, const std::string& slotsPath, std::ostream& err);

// When the task in a slot started: work_unit.sah's modification time, else that of the link
// files the client made when the task started (among the slot's first 1000 entries), else
// that of init_data.xml. Empty when the slot has none of them.
std::optional<int64_t> slotStartTime(const std::string& slotsPath, int32_t slot);

}  // namespace tovrik

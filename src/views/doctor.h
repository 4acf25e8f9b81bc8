// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of --doctor: what one reading of the data directory, its recent event log and job
// logs, its disk and its preference files say is wrong with the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/findings.h"
#include "core/log_message.h"
#include "core/task.h"
#include "read/disk_usage.h"
#include "read/prefs_check.h"

namespace tovrik {

// A task the job logs say ended with an error.
struct JobLogError {
    std::string project;  // as views show it
    std::string task;
    int64_t finished = 0;
    int32_t exit_status = 0;
};

// A preference file and how it reads.
struct PrefsFileFinding {
    std::string file;  // "global_prefs_override.xml"
    PrefsFileCheck check;
};

// Everything the rules look at. Pointers may be null: what is missing is said, not guessed.
struct DoctorInput {
    const TaskModel* model = nullptr;
    int64_t now = 0;
    std::optional<int64_t> state_modified;  // when the state file was last written
    bool log_found = false;                 // an event log file was read
    std::vector<LogMessage> log;            // its recent messages, oldest first
    std::vector<JobLogError> job_errors;    // the job logs' recent errors
    const DiskReport* disk = nullptr;       // the disk as measured now
    std::vector<PrefsFileFinding> prefs_files;
};

// Every finding, problems first.
std::vector<Finding> diagnose(const DoctorInput& input);

// The rules, by what they look at; each appends to findings.
void clientFindings(const DoctorInput& input, std::vector<Finding>& findings);
void projectFindings(const DoctorInput& input, std::vector<Finding>& findings);
void diskFindings(const DoctorInput& input, std::vector<Finding>& findings);
void transferFindings(const DoctorInput& input, std::vector<Finding>& findings);
void taskFindings(const DoctorInput& input, std::vector<Finding>& findings);

// The last recent log message of the project (empty for none) whose text holds `part`; null
// when there is none.
const LogMessage* lastLogMessage(const DoctorInput& input, const std::string& project,
                                 const std::string& part);
// A log message as evidence: "2026-12-13 14:02:05 [Einstein@Home] Project has no tasks available".
std::string logEvidence(const LogMessage& message);

}  // namespace tovrik

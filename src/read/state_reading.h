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

namespace tovrik::state {

// The names of the elements the readers take. Where a name counts depends on where the element
// stands: "name" is a workunit's, a result's or an app's, by its parent.
enum class Name : uint8_t {
    kOther,
    // Children of the root.
    kWorkunit,
    kResult,
    kActiveTaskSet,
    kProject,
    kApp,
    kAppVersion,
    kRunRequest,
    kGpuRunRequest,
    kMajorVersion,
    kMinorVersion,
    kRelease,
    // Their children, and the children of an active task and of an app version's coproc.
    kName,
    kAppName,
    kVersionNum,
    kRscFpopsEst,
    kWuName,
    kReceivedTime,
    kFinalElapsedTime,
    kExitStatus,
    kPlanClass,
    kReadyToReport,
    kGotServerAck,
    kSuspendedViaGui,
    kReportDeadline,
    kFinalCpuTime,
    kState,
    kActiveTask,
    kResultName,
    kSlot,
    kCheckpointCpuTime,
    kCheckpointFractionDone,
    kFractionDone,
    kCheckpointElapsedTime,
    kActiveTaskState,
    kMasterUrl,
    kProjectName,
    kDontRequestMoreWork,
    kUserFriendlyName,
    kAvgNcpus,
    kFlops,
    kCoproc,
    kType,
    kCount,
};

inline constexpr std::pair<const char*, Name> kNames[] = {
    {"workunit", Name::kWorkunit},
    {"result", Name::kResult},
    {"active_task_set", Name::kActiveTaskSet},
    {"project", Name::kProject},
    {"app", Name::kApp},
    {"app_version", Name::kAppVersion},
    {"user_run_request", Name::kRunRequest},
    {"user_gpu_request", Name::kGpuRunRequest},
    {"core_client_major_version", Name::kMajorVersion},
    {"core_client_minor_version", Name::kMinorVersion},
    {"core_client_release", Name::kRelease},
    {"name", Name::kName},
    {"app_name", Name::kAppName},
    {"version_num", Name::kVersionNum},
    {"rsc_fpops_est", Name::kRscFpopsEst},
    {"wu_name", Name::kWuName},
    {"received_time", Name::kReceivedTime},
    {"final_elapsed_time", Name::kFinalElapsedTime},
    {"exit_status", Name::kExitStatus},
    {"plan_class", Name::kPlanClass},
    {"ready_to_report", Name::kReadyToReport},
    {"got_server_ack", Name::kGotServerAck},
    {"suspended_via_gui", Name::kSuspendedViaGui},
    {"report_deadline", Name::kReportDeadline},
    {"final_cpu_time", Name::kFinalCpuTime},
    {"state", Name::kState},
    {"active_task", Name::kActiveTask},
    {"result_name", Name::kResultName},
    {"slot", Name::kSlot},
    {"checkpoint_cpu_time", Name::kCheckpointCpuTime},
    {"checkpoint_fraction_done", Name::kCheckpointFractionDone},
    {"fraction_done", Name::kFractionDone},
    {"checkpoint_elapsed_time", Name::kCheckpointElapsedTime},
    {"active_task_state", Name::kActiveTaskState},
    {"master_url", Name::kMasterUrl},
    {"project_name", Name::kProjectName},
    {"dont_request_more_work", Name::kDontRequestMoreWork},
    {"user_friendly_name", Name::kUserFriendlyName},
    {"avg_ncpus", Name::kAvgNcpus},
    {"flops", Name::kFlops},
    {"coproc", Name::kCoproc},
    {"type", Name::kType},
    {"count", Name::kCount},
};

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
    Name middle = Name::kOther;  // the open active task or coproc below it
    Name field = Name::kOther;   // the open element whose text is a value

    wu result;  // a result's values, until its end
    std::string plan_class;
    uint32_t last_version = wu::kNone;  // the app version the result before was given
    ActiveTask task;                    // carried from task to task within one active_task_set
    int32_t task_state = 0;
    Project project;
    App app;
    AppVersion version;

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

// The host's records (state_host.cpp): projects, apps, app versions and the client's facts.
void startAppVersion(Reading& reading);
void projectChild(Reading& reading, Name name);
void appChild(Reading& reading, Name name);
void appVersionChild(Reading& reading, Name name);
void projectField(Reading& reading, Name name, const std::string& text);
void appField(Reading& reading, Name name, const std::string& text);
void appVersionField(Reading& reading, Name name, const std::string& text);
void coprocField(Reading& reading, Name name, const std::string& text);
void clientField(Reading& reading, Name name, const std::string& text);
uint32_t addAppVersion(WorkunitList& list, AppVersion version);

}  // namespace tovrik::state

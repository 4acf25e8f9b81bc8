// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's task records: a workunit, the result that completes its record, and the
// active task that tells what its slot holds.

#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "core/numbers.h"
#include "read/slot_progress.h"
#include "read/state_reading.h"

namespace tovrik::state {
namespace {

std::string versionKey(uint32_t project, std::string_view app_name, int32_t version_num,
                       std::string_view plan_class) {
    std::string key = std::to_string(project);
    key.append(1, '\0').append(app_name).append(1, '\0').append(std::to_string(version_num));
    return key.append(1, '\0').append(plan_class);
}

// The app version a result was given: its project's version of the workunit's application
// with the result's version number and plan class. A result naming one the state file does not
// list gets a record of its own, so that its plan class is still known.
// last is the answer to the lookup before: results of one application come one after another.
uint32_t appVersionOf(WorkunitList& list, const wu& record, int32_t version_num,
                      std::string plan_class, uint32_t last) {
    if (last < list.app_versions.size()) {
        const AppVersion& version = list.app_versions[last];
        if (version.project == record.project && version.version_num == version_num &&
            version.app_name == record.app_name && version.plan_class == plan_class)
            return last;  // the first with this key, as the table lookup would answer
    }
    const auto found = list.version_lookup.find(
        versionKey(record.project, record.app_name, version_num, plan_class));
    if (found != list.version_lookup.end()) return found->second;
    AppVersion unlisted;
    unlisted.project = record.project;
    unlisted.app_name = record.app_name;
    unlisted.version_num = version_num;
    unlisted.plan_class = std::move(plan_class);
    unlisted.listed = false;
    return addAppVersion(list, std::move(unlisted));
}

}  // namespace

uint32_t addAppVersion(WorkunitList& list, AppVersion version) {
    const auto position = static_cast<uint32_t>(list.app_versions.size());
    list.version_lookup.try_emplace(
        versionKey(version.project, version.app_name, version.version_num, version.plan_class),
        position);
    list.app_versions.push_back(std::move(version));
    return position;
}

void startWorkunit(Reading& reading) {
    // A fresh spare record: values of a result or task whose workunit was missing must not pass
    // on to this workunit.
    spareRecord(reading.list) = newWu();
}

void startResult(Reading& reading) {
    reading.result = newWu();
    reading.plan_class.clear();
}

void workunitChild(Reading& reading, Name name) {
    if (name == Name::kName || name == Name::kAppName || name == Name::kVersionNum ||
        name == Name::kRscFpopsEst)
        reading.beginField(name);
}

void resultChild(Reading& reading, Name name) {
    wu& result = reading.result;
    if (name == Name::kReadyToReport)
        result.ready_to_report = true;
    else if (name == Name::kGotServerAck)
        result.got_server_ack = true;
    else if (name == Name::kSuspendedViaGui)
        result.suspended_via_gui = true;
    else if (name == Name::kWuName || name == Name::kReceivedTime ||
             name == Name::kFinalElapsedTime || name == Name::kExitStatus ||
             name == Name::kVersionNum || name == Name::kPlanClass ||
             name == Name::kReportDeadline || name == Name::kFinalCpuTime || name == Name::kState ||
             name == Name::kName)
        reading.beginField(name);
}

void activeTaskSetChild(Reading& reading, Name name) {
    if (name != Name::kActiveTask) return;
    reading.middle = name;
    // Unlike the other values of a task, its state is its own: a task that gives none has an
    // unknown state (0, as the client counts an uninitialised task).
    reading.task_state = 0;
}

void workunitField(Reading& reading, Name name, const std::string& text) {
    wu& spare = spareRecord(reading.list);
    if (name == Name::kName)
        spare.name = text;
    else if (name == Name::kAppName)
        spare.app_name = text;
    else if (name == Name::kVersionNum)
        spare.app_version = text;
    else if (name == Name::kRscFpopsEst)
        spare.rsc_fpops_est = leadingDouble(text);
}

void resultField(Reading& reading, Name name, const std::string& text) {
    wu& result = reading.result;
    switch (name) {
        case Name::kWuName:
            result.name = text;
            break;
        case Name::kReceivedTime:
            result.received_time = truncateToInt64(leadingDouble(text));
            break;
        case Name::kFinalElapsedTime:
            result.final_elapsed_time = leadingDouble(text);
            break;
        case Name::kExitStatus:
            result.exit_status = leadingInt32(text);
            break;
        case Name::kVersionNum:
            result.result_version = leadingInt32(text);
            break;
        case Name::kPlanClass:
            reading.plan_class = text;
            break;
        case Name::kReportDeadline:
            result.report_deadline = leadingInteger(text);
            break;
        case Name::kFinalCpuTime:
            result.final_cpu_time = toFloat(leadingDouble(text));
            break;
        case Name::kState:
            result.state = leadingInt32(text);
            break;
        case Name::kName:
            result.actname = text;
            break;
        default:
            break;
    }
}

void activeTaskField(Reading& reading, Name name, const std::string& text) {
    ActiveTask& task = reading.task;
    switch (name) {
        case Name::kResultName:
            task.result_name = text;
            break;
        case Name::kSlot:
            task.slot = leadingInt32(text);
            break;
        case Name::kCheckpointCpuTime:
            task.checkpoint_cpu_time = toFloat(leadingDouble(text));
            break;
        case Name::kCheckpointFractionDone:
        case Name::kFractionDone:
            task.checkpoint_fraction = leadingDouble(text);
            break;
        case Name::kCheckpointElapsedTime:
            task.checkpoint_elapsed = leadingDouble(text);
            break;
        case Name::kActiveTaskState:
            reading.task_state = leadingInt32(text);
            break;
        default:
            break;
    }
}

void endWorkunit(Reading& reading) {
    spareRecord(reading.list).project = currentProject(reading.list);
    commitSpare(reading.list);
}

namespace {

// The values a result gives the record of its workunit, but its app version and name.
void fillFromResult(wu& target, const wu& result) {
    target.report_deadline = result.report_deadline;
    target.final_cpu_time = result.final_cpu_time;
    target.state = result.state;
    target.current_progress = (target.state == 5 || target.state == 4) ? 100.0f : 0.0f;
    target.in_progress = false;  // the result's own state now stands
    target.received_time = result.received_time;
    target.final_elapsed_time = result.final_elapsed_time;
    target.exit_status = result.exit_status;
    target.result_version = result.result_version;
    target.ready_to_report = result.ready_to_report;
    target.got_server_ack = result.got_server_ack;
    target.suspended_via_gui = result.suspended_via_gui;
}

// The position of the first record of a project's workunit of that name; kNone when none.
uint32_t ownPosition(WorkunitList& list, uint32_t project, const std::string& name) {
    const auto key = [](uint32_t p, const std::string& n) {
        return std::to_string(p).append(1, '\0').append(n);
    };
    for (; list.project_names_indexed < workunitCount(list); ++list.project_names_indexed) {
        const wu& record = list.records[list.project_names_indexed];
        list.by_project_name.try_emplace(key(record.project, record.name),
                                         list.project_names_indexed);
    }
    const auto found = list.by_project_name.find(key(project, name));
    return found == list.by_project_name.end() ? wu::kNone : found->second;
}

// Sets the task views' own record at a position, keeping the lookup by result name in step.
void setOwnRecord(WorkunitList& list, uint32_t position, wu record) {
    auto& own = list.own_records[position];
    if (const auto old = list.own_by_actname.find(own.actname);
        old != list.own_by_actname.end() && old->second == position)
        list.own_by_actname.erase(old);
    own = std::move(record);
    list.own_by_actname[own.actname] = position;
}

uint32_t versionOfResult(Reading& reading, const wu& record, const wu& result,
                         std::string plan_class) {
    const int32_t version_num =
        result.result_version >= 0 ? result.result_version : leadingInt32(record.app_version);
    return appVersionOf(reading.list, record, version_num, std::move(plan_class),
                        reading.last_version);
}

}  // namespace

// Completes the record of a result's workunit from the values read of the result. The
// classic lookup takes the first workunit of the name, whichever project it belongs to; when
// that is another project's, the task views get the result's own project's record besides.
void endResult(Reading& reading) {
    WorkunitList& list = reading.list;
    wu& result = reading.result;
    wu& found = findWu(list, result.name, kByWorkunitName, reading.out);
    const uint32_t project = currentProject(list);
    const bool elsewhere = &found != &spareRecord(list) && found.project != project;
    if (elsewhere && !list.own_records.count(found.list_position))
        setOwnRecord(list, found.list_position, found);  // its own project's, before it goes
    const std::string plan_class = elsewhere ? reading.plan_class : std::string();
    fillFromResult(found, result);
    found.version_index = versionOfResult(reading, found, result, std::move(reading.plan_class));
    reading.last_version = found.version_index;
    if (!elsewhere) {
        setActname(list, found, std::move(result.actname));
        // A record an earlier result of another project had taken is its own again.
        if (!list.own_records.empty() && list.own_records.count(found.list_position))
            setOwnRecord(list, found.list_position, found);
        return;
    }
    const std::string actname = result.actname;
    setActname(list, found, std::move(result.actname));
    const uint32_t position = ownPosition(list, project, result.name);
    if (position == wu::kNone) return;
    const auto kept = list.own_records.find(position);
    wu own = kept != list.own_records.end() ? kept->second : list.records[position];
    fillFromResult(own, result);
    own.version_index = versionOfResult(reading, own, result, plan_class);
    own.actname = actname;
    setOwnRecord(list, position, std::move(own));
}

// Updates the record of an active task's result: slot, checkpoint, progress from the slot
// directory, and start time.
void endActiveTask(Reading& reading) {
    const ActiveTask& task = reading.task;
    WorkunitList& list = reading.list;
    const auto fill = [&](wu& record, std::ostream& err) {
        record.active_task_state = reading.task_state;
        record.slot = task.slot;
        record.cpu_used = task.checkpoint_cpu_time;
        record.checkpoint_fraction = task.checkpoint_fraction;
        record.checkpoint_elapsed = task.checkpoint_elapsed;
        updateProgress(record, reading.slotsPath, err);
        if (const auto started = slotStartTime(reading.slotsPath, record.slot))
            record.start_time = *started;
    };
    wu& currwu = findWu(list, task.result_name, kByResultName, reading.out);
    ++list.totalslots;
    fill(currwu, reading.err);
    // The task views' own record of this result, where it has one; its slot's messages were
    // given once already.
    if (list.own_by_actname.empty()) return;
    const auto own = list.own_by_actname.find(task.result_name);
    if (own == list.own_by_actname.end()) return;
    std::ostringstream quiet;
    fill(list.own_records[own->second], quiet);
}

}  // namespace tovrik::state

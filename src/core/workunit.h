// SPDX-License-Identifier: GPL-3.0-or-later
// The workunit record and the workunit list that one reading of the state file builds.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/host.h"

namespace tovrik {

// What the program knows of one workunit and its result.
struct wu {
    std::string name;         // the workunit's name; key of the lookup by workunit name
    std::string app_name;     // application that processes it
    std::string app_version;  // version_num, kept as the text the state file holds
    std::string actname;      // name of its result; key of the lookup by result name
    float final_cpu_time = 0;
    float current_progress = 0;  // percent done
    float cpu_used = 0;          // CPU seconds at the task's last checkpoint
    int32_t state = 0;           // the result's state code as the state file gives it
    int32_t slot = 0;            // slot directory of a running task
    float current_cpu = 0;
    int64_t report_deadline = 0;  // seconds since the epoch
    int64_t start_time = 0;       // seconds since the epoch
    // Wall-clock seconds at the checkpoint that gave elapsed_progress; negative when unknown.
    double elapsed_used = -1;
    float elapsed_progress = 0;  // percent done at that same checkpoint
    uint32_t list_position = 0;  // index in its list, set when it joins the list
    // What the state file's active task says of its last checkpoint; negative when absent.
    double checkpoint_fraction = -1;
    double checkpoint_elapsed = -1;

    // What the task views take besides. Indices point into the list's tables; kNone when
    // the state file gave no such element.
    uint32_t project = kNone;        // the last project written before the workunit
    uint32_t version_index = kNone;  // the app version the result names, in app_versions
    double rsc_fpops_est = 0;        // the workunit's estimate of its floating-point operations
    int64_t received_time = 0;       // when the result was received; 0 when not known
    double final_elapsed_time = 0;
    int32_t exit_status = 0;
    int32_t result_version = -1;  // the result's version_num; -1 when it gave none
    // When the checkpoint that gave elapsed_used was made (its slot file's modification time);
    // 0 when that is not known.
    int64_t checkpoint_written = 0;
    bool ready_to_report = false;
    bool got_server_ack = false;
    bool suspended_via_gui = false;
    // Set only when a slot or checkpoint gave a running task's progress. The state file's
    // own state 6 means "aborted" to today's clients, so "in progress" needs its own mark.
    bool in_progress = false;
    int32_t active_task_state = -1;  // the active task's state; -1 without an active task

    // Ordered so that no padding is left: a client may hold a hundred thousand records.
    static constexpr uint32_t kNone = UINT32_MAX;
};

// An application of a project.
struct App {
    uint32_t project = wu::kNone;
    std::string name;
    std::string user_friendly_name;
};

// A version of an application: what a task of it uses.
struct AppVersion {
    uint32_t project = wu::kNone;
    std::string app_name;
    int32_t version_num = 0;
    std::string plan_class;
    double avg_ncpus = 1;
    double flops = 0;
    std::string coproc_type;  // "NVIDIA", "ATI", "intel_gpu", "apple_gpu"; empty for none
    double coproc_count = 0;
    bool listed = true;  // false: made for a result whose app version the state file lacks
};

// What the state file says of the client as a whole.
struct ClientFacts {
    int32_t major_version = -1;
    int32_t minor_version = -1;
    int32_t release = -1;
    int32_t run_request = 0;      // user_run_request: 1 always, 2 auto, 3 never; 0: not given
    int32_t gpu_run_request = 0;  // user_gpu_request, the same codes
    int32_t network_request = 0;  // user_network_request, the same codes
    std::string platform_name{};
    std::string host_venue{};  // the host's own venue; empty for none
};

// Lookup kinds of findWu.
enum : int32_t { kByWorkunitName = 0, kByResultName = 1 };

// Records in document order. The last record is always the spare record: the one the next
// "workunit" element fills, and the sink for a result or active task whose workunit is not
// in the list. Lookups are indexed but answer exactly what a scan from the head would.
struct WorkunitList {
    std::deque<wu> records{wu{}};  // deque: records never move, so the index may point at them
    // First record of each name: an open-addressing table of (hash << 32 | position + 1),
    // 0 marking a free slot. Compact, as a client may hold a hundred thousand workunits.
    std::vector<uint64_t> by_name;
    size_t named = 0;  // occupied slots of by_name
    // Positions of records by a hash of their actname: an open-addressing table of (hash <<
    // 32 | value), 0 marking a free slot. The value is the one position with that hash plus
    // one or, with kHeapMark set, the index of a min-heap of positions in actname_heaps.
    // Entries go stale when an actname changes and are dropped when a lookup meets them. Built
    // only once lookups by result name are many: the client lists its active tasks last.
    std::vector<uint64_t> by_actname;
    size_t actnamed = 0;  // occupied slots of by_actname
    std::vector<std::vector<uint32_t>> actname_heaps;
    static constexpr uint32_t kHeapMark = 0x80000000u;
    bool actnames_indexed = false;
    uint32_t actname_scans = 0;  // lookups by result name made by scanning, before the index
    int32_t totalslots = 0;      // active tasks seen in this reading

    // The rest of the host's state, in the order the state file gives it.
    std::vector<Project> projects;
    std::vector<App> apps;
    std::vector<AppVersion> app_versions;
    // The first app version of each project, application, version number and plan class.
    std::unordered_map<std::string, uint32_t> version_lookup;
    ClientFacts client;
    // The task views' own records where the lookup above went astray: a workunit name that
    // two projects share resolves to the first project's record, which the classic report
    // keeps as it is. Here, by position, the record as its own project's result and active
    // task made it; only for records such a result touched, so empty in a usual file.
    std::unordered_map<uint32_t, wu> own_records;
    std::unordered_map<std::string, uint32_t> own_by_actname;  // result name: position
    // Position of the first record of each project and workunit name, made at the first such
    // result and extended as records come.
    std::unordered_map<std::string, uint32_t> by_project_name;
    uint32_t project_names_indexed = 0;
    std::vector<Transfer> transfers;
    HostInfo host;
};

// The record at a position as the task views see it: its own project's, where that differs.
inline const wu& taskRecord(const WorkunitList& list, uint32_t position) {
    if (!list.own_records.empty())
        if (const auto own = list.own_records.find(position); own != list.own_records.end())
            return own->second;
    return list.records[position];
}

// A fresh, empty record.
inline wu newWu() {
    return wu{};
}

// The record that the next "workunit" element fills.
wu& spareRecord(WorkunitList& list);

// Number of records that stand for workunits (the spare record is not counted).
inline size_t workunitCount(const WorkunitList& list) {
    return list.records.size() - 1;
}

// Makes the spare record a member of the list and links a fresh spare record behind it.
void commitSpare(WorkunitList& list);

// Sets a record's result name, keeping the lookup by result name in step.
void setActname(WorkunitList& list, wu& record, std::string actname);

// The first record in list order whose name (type 0) or actname (type 1) equals name.
// When none does, writes "we seem to have a problem" to out and returns the spare record.
wu& findWu(WorkunitList& list, std::string_view name, int32_t type, std::ostream& out);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The task model: statuses, times and texts, and the selection and order of the task views.
#include "core/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/project_name.h"
#include "core/task_query.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::listOf;

// A fixed current time, against which deadlines, checkpoints and deferrals in the cases are set.
constexpr int64_t kNow = 1797088493;

// A list of one project ("Proj", its URL "http://proj.example/"), two app versions (CPU: index
// 0, GPU: index 1) and these records, each of the project.
WorkunitList hostOf(std::vector<wu> records, bool project_suspended = false,
                    ClientFacts client = {}) {
    // Ties every record to project 0 and app "app", whatever the caller set.
    for (wu& record : records) {
        record.project = 0;
        record.app_name = "app";
        // A record with no version index gets the CPU version at index 0. A test that needs kNone
        // must set it after this call.
        if (record.version_index == wu::kNone) record.version_index = 0;
    }
    WorkunitList list = listOf(std::move(records));
    // A project is given positionally as URL, name, suspended flag and a fourth flag left false.
    list.projects.push_back({"http://proj.example/", "Proj", project_suspended, false});
    list.apps.push_back({0, "app", "Friendly App"});
    AppVersion cpu;
    cpu.project = 0;
    cpu.app_name = "app";
    // Version number 106 is shown as "1.06" in the application text.
    cpu.version_num = 106;
    // 1e9 FLOPS turns an estimate of 3.6e12 operations into 3600 s.
    cpu.flops = 1e9;
    // The GPU version copies the CPU one and then changes its plan class, resources and speed.
    AppVersion gpu = cpu;
    gpu.plan_class = "cuda";
    gpu.avg_ncpus = 0.2;
    gpu.coproc_type = "NVIDIA";
    gpu.coproc_count = 1;
    // 50 times the CPU's speed, so the same 3.6e12 estimate takes 72 s.
    gpu.flops = 5e10;
    list.app_versions = {cpu, gpu};
    list.client = client;
    return list;
}

// A minimal record: a workunit name, a result name and a state, with all else at defaults.
wu result(int32_t state) {
    wu record;
    record.name = "w";
    record.actname = "w_0";
    record.state = state;
    return record;
}

// Cases are checked in an order that shows which rule wins when several apply.
TEST(TaskStatus, EveryRuleInItsOrder) {
    // Bit flags keep each case on one line and are decoded into record fields in the loop below.
    enum Flag : unsigned { kRtr = 1, kAck = 2, kTaskSusp = 4, kProjSusp = 8, kGpu = 16 };
    struct Case {
        int32_t state;
        unsigned flags;
        int32_t active_state;  // -1: no active task
        int32_t run_request;
        int32_t gpu_request;
        std::optional<bool> client_running;
        int32_t exit_status;
        TaskStatus status;
        const char* text;
    };
    // No value means the client's running is not known.
    const std::optional<bool> unknown;
    // Run and GPU request 3 suspend, and ready_to_report on a downloading or uploading task means
    // its transfer failed. Active state 1 with run request 2 is running when the client runs or is
    // not known to stop; active states 0 and 9 wait. Exit statuses 196 to 203 choose the abort
    // wording.
    const Case cases[] = {
        {0, 0, -1, 2, 2, unknown, 0, TaskStatus::kNew, "New"},
        {1, 0, -1, 2, 2, unknown, 0, TaskStatus::kDownloading, "Downloading"},
        {1, kRtr, -1, 2, 2, unknown, 0, TaskStatus::kDownloadFailed, "Download failed"},
        // Project suspended wins over the task's own suspension, which wins over the mode.
        {2, kProjSusp | kTaskSusp, 1, 3, 2, true, 0, TaskStatus::kProjectSuspended,
         "Project suspended by user"},
        {2, kTaskSusp, 9, 3, 2, true, 0, TaskStatus::kSuspended, "Task suspended by user"},
        {2, 0, 9, 3, 2, true, 0, TaskStatus::kComputingSuspended, "Suspended - user request"},
        {2, 0, -1, 3, 2, true, 0, TaskStatus::kComputingSuspended, "Suspended - user request"},
        // The client has not yet stopped a task the mode has just suspended.
        {2, 0, 1, 3, 2, true, 0, TaskStatus::kRunning, "Running"},
        // A stopped client executes nothing, whatever its last state file says.
        {2, 0, 1, 3, 2, false, 0, TaskStatus::kComputingSuspended, "Suspended - user request"},
        {2, kGpu, 1, 2, 3, true, 0, TaskStatus::kComputingSuspended,
         "GPU suspended - user request"},
        {2, 0, -1, 2, 3, true, 0, TaskStatus::kReadyToStart, "Ready to start"},
        {2, 0, 1, 1, 1, true, 0, TaskStatus::kRunning, "Running"},
        {2, 0, 1, 2, 2, unknown, 0, TaskStatus::kRunning, "Running"},
        {2, 0, 1, 2, 2, false, 0, TaskStatus::kWaitingToRun, "Waiting to run"},
        {2, 0, 9, 2, 2, true, 0, TaskStatus::kWaitingToRun, "Waiting to run"},
        {2, 0, 0, 2, 2, true, 0, TaskStatus::kWaitingToRun, "Waiting to run"},
        {2, 0, -1, 2, 2, true, 0, TaskStatus::kReadyToStart, "Ready to start"},
        {3, 0, -1, 2, 2, true, 1, TaskStatus::kComputationError, "Computation error"},
        {4, 0, -1, 2, 2, true, 0, TaskStatus::kUploading, "Uploading"},
        {4, kRtr, -1, 2, 2, true, 0, TaskStatus::kUploadFailed, "Upload failed"},
        {5, kRtr, -1, 2, 2, true, 0, TaskStatus::kReadyToReport, "Ready to report"},
        {5, 0, -1, 2, 2, true, 0, TaskStatus::kReadyToReport, "Ready to report"},
        {5, kRtr | kAck, -1, 2, 2, true, 0, TaskStatus::kReported, "Acknowledged"},
        {7, 0, -1, 2, 2, true, 0, TaskStatus::kUploadFailed, "Upload failed"},
        {7, kRtr, -1, 2, 2, true, 0, TaskStatus::kReadyToReport, "Ready to report"},
        {7, kAck, -1, 2, 2, true, 0, TaskStatus::kReported, "Acknowledged"},
        {6, 0, -1, 2, 2, true, 203, TaskStatus::kAborted, "Aborted by user"},
        {6, 0, -1, 2, 2, true, 202, TaskStatus::kAborted, "Aborted by project"},
        {6, 0, -1, 2, 2, true, 200, TaskStatus::kAborted, "Aborted: not started by deadline"},
        {6, 0, -1, 2, 2, true, 196, TaskStatus::kAborted, "Aborted: task disk limit exceeded"},
        {6, 0, -1, 2, 2, true, 197, TaskStatus::kAborted, "Aborted: run time limit exceeded"},
        {6, 0, -1, 2, 2, true, 198, TaskStatus::kAborted, "Aborted: memory limit exceeded"},
        {6, 0, -1, 2, 2, true, 0, TaskStatus::kAborted, "Aborted"},
        {9, 0, -1, 2, 2, true, 0, TaskStatus::kUnknown, "Unknown"},
    };
    // Each case builds its own one-task list, so no state carries over between cases.
    for (const Case& c : cases) {
        wu record = result(c.state);
        record.ready_to_report = c.flags & kRtr;
        record.got_server_ack = c.flags & kAck;
        record.suspended_via_gui = c.flags & kTaskSusp;
        record.active_task_state = c.active_state;
        record.exit_status = c.exit_status;
        // Points the record at the GPU version, so that the GPU request applies to it.
        if (c.flags & kGpu) record.version_index = 1;
        ClientFacts client;
        client.run_request = c.run_request;
        client.gpu_run_request = c.gpu_request;
        // The project's suspended flag and the client's modes come from the case.
        const WorkunitList list = hostOf({record}, c.flags & kProjSusp, client);
        const TaskModel model = buildTaskModel(list, c.client_running, kNow);
        ASSERT_EQ(model.tasks.size(), 1u);
        // Names the failing case by its inputs, because the table has no labels.
        const std::string where =
            "state " + std::to_string(c.state) + " flags " + std::to_string(c.flags) + " active " +
            std::to_string(c.active_state) + " exit " + std::to_string(c.exit_status);
        EXPECT_EQ(model.tasks[0].status, c.status) << where;
        EXPECT_STREQ(model.tasks[0].status_text, c.text) << where;
    }
}

// Walks kTaskStatuses in its declared order.
TEST(TaskStatus, CodesAreDistinctWords) {
    std::vector<std::string> codes;
    for (const TaskStatus status : kTaskStatuses) codes.push_back(statusCode(status));
    EXPECT_EQ(codes.front(), "new");
    EXPECT_EQ(codes.back(), "aborted");
    std::sort(codes.begin(), codes.end());
    // After sorting, unique returns end only if no two codes are equal.
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
    EXPECT_EQ(codes.size(), 15u);
}

// Tasks appear in the model in the order of the records given.
TEST(TaskTimes, ByWhatTheTaskHasDone) {
    wu queued = result(2);
    queued.rsc_fpops_est = 3.6e12;  // 3600 s at the version's 1e9 FLOPS
    wu gpu = queued;
    gpu.version_index = 1;  // 5e10 FLOPS
    wu finished = result(5);
    finished.final_elapsed_time = 4000;
    wu failed = result(3);
    failed.final_elapsed_time = 95;
    wu running = result(2);
    running.in_progress = true;
    running.active_task_state = 1;
    running.current_progress = 50;
    running.elapsed_used = 600;
    running.elapsed_progress = 50;
    running.checkpoint_written = kNow - 100;
    running.report_deadline = kNow + 400;  // 600 s left at the checkpoint
    wu unstarted_unknown = result(2);      // no estimate of its size
    // Indices 0 to 5 below follow this order.
    const WorkunitList list = hostOf({queued, gpu, finished, failed, running, unstarted_unknown});

    const TaskModel model = buildTaskModel(list, std::nullopt, kNow);
    const auto& t = model.tasks;
    // A queued task has run for no time and has its whole estimate left.
    EXPECT_EQ(t[0].elapsed, 0.0);
    EXPECT_EQ(t[0].remaining, 3600.0);
    // 3.6e12 / 5e10 FLOPS = 72 s on the GPU version.
    EXPECT_EQ(t[1].remaining, 72.0);
    EXPECT_EQ(t[2].elapsed, 4000.0);
    // A finished task keeps its final elapsed time and has nothing left.
    EXPECT_EQ(t[2].remaining, 0.0);
    EXPECT_EQ(t[3].elapsed, 95.0);
    EXPECT_EQ(t[3].remaining, std::nullopt);  // a failed task has no time left to tell
    EXPECT_EQ(t[3].progress, std::nullopt);
    // The lockfile does not say the client runs: the times of the checkpoint stand.
    EXPECT_EQ(t[4].elapsed, 600.0);
    EXPECT_EQ(t[4].remaining, 600.0);
    // Completing at kNow + 600 is past the deadline at kNow + 400.
    EXPECT_TRUE(t[4].late);
    EXPECT_EQ(completionOf(model, t[4]), kNow + 600);
    // A task with no size estimate has no remaining time or completion, and so is never late.
    EXPECT_EQ(t[5].remaining, std::nullopt);
    EXPECT_EQ(completionOf(model, t[5]), std::nullopt);
    EXPECT_FALSE(t[5].late);

    // A running client has gone on with the task since its checkpoint was written.
    const TaskModel live = buildTaskModel(list, true, kNow);
    // 600 s at the checkpoint plus the 100 s since it was written is 700 s.
    EXPECT_EQ(live.tasks[4].elapsed, 700.0);
    // The 600 s left at the checkpoint less the 100 s since is 500 s.
    EXPECT_EQ(live.tasks[4].remaining, 500.0);
    EXPECT_EQ(completionOf(live, live.tasks[4]), kNow + 500);
    // A stopped one has not: the task waits, its times as they were.
    const TaskModel stopped = buildTaskModel(list, false, kNow);
    EXPECT_EQ(stopped.tasks[4].status, TaskStatus::kWaitingToRun);
    EXPECT_EQ(stopped.tasks[4].elapsed, 600.0);
}

// A missing or default version counts as one CPU.
TEST(TaskTexts, ResourcesVersionsAndNames) {
    AppVersion version;
    EXPECT_EQ(resourcesText(nullptr), "1 CPU");
    EXPECT_EQ(resourcesText(&version), "1 CPU");
    version.avg_ncpus = 4;
    // A count other than 1 takes the plural.
    EXPECT_EQ(resourcesText(&version), "4 CPUs");
    version.avg_ncpus = 0.2;
    version.coproc_type = "NVIDIA";
    version.coproc_count = 1;
    EXPECT_EQ(resourcesText(&version), "0.2 CPUs + 1 NVIDIA GPU");
    version.coproc_type = "ATI";
    version.coproc_count = 0.5;
    // "ATI" is shown as "AMD/ATI GPUs" and "intel_gpu" as "Intel GPUs".
    EXPECT_EQ(resourcesText(&version), "0.2 CPUs + 0.5 AMD/ATI GPUs");
    version.avg_ncpus = 1;
    version.coproc_type = "intel_gpu";
    version.coproc_count = 2;
    EXPECT_EQ(resourcesText(&version), "1 CPU + 2 Intel GPUs");

    // Version numbers are in hundredths: 106 is 1.06 and 7 is 0.07.
    EXPECT_EQ(versionText(106), "1.06");
    EXPECT_EQ(versionText(800), "8.00");
    EXPECT_EQ(versionText(7), "0.07");

    // A workunit with no result: no result name, only the version text "712".
    wu no_result = result(0);
    no_result.actname.clear();
    no_result.app_version = "712";
    WorkunitList list = hostOf({result(2), no_result});
    list.records[1].version_index = wu::kNone;  // a workunit no result named
    // With no friendly name, the application shows its short name.
    list.apps[0].user_friendly_name.clear();
    const TaskModel model = buildTaskModel(list, std::nullopt, kNow);
    EXPECT_EQ(applicationText(model, model.tasks[0]), "app 1.06");
    // With no version record, "712" read in hundredths gives 7.12.
    EXPECT_EQ(applicationText(model, model.tasks[1]), "app 7.12");

    // A project whose name the client has not learnt yet goes by its URL's host.
    for (const auto& [url, shown] : std::vector<std::pair<std::string, std::string>>{
             {"https://milkyway.example.edu:8080/milkyway/", "milkyway.example.edu"},
             {"http://user@[2001:db8::1]:80/x/", "[2001:db8::1]"},
             {"einstein.example.org", "einstein.example.org"},
             {"/", "/"}}) {
        // The host alone is kept, without scheme, user, port or path; an IPv6 host keeps its
        // brackets. Text with no scheme is kept whole, and so is "/".
        EXPECT_EQ(projectDisplayName({url, "", false, false}), shown) << url;
    }
    // A known name is shown as given, ampersand included.
    EXPECT_EQ(projectDisplayName({"http://a.example/", "A & B", false, false}), "A & B");
}

TEST(TaskTexts, RunModesAndClientVersion) {
    EXPECT_STREQ(runModeName(1), "always");
    EXPECT_STREQ(runModeName(2), "auto");
    EXPECT_STREQ(runModeName(3), "never");
    // A mode other than 1 to 3 reads as "auto".
    EXPECT_STREQ(runModeName(0), "auto");
    // Of five version fields only the first three are shown; all zero gives an empty text.
    EXPECT_EQ(clientVersionText({7, 20, 5, 0, 0}), "7.20.5");
    EXPECT_EQ(clientVersionText({}), "");
}

// Three projects' tasks in a known order of the state file.
struct Sample {
    // The task list from the rows below.
    WorkunitList list;
    // The model built from that list with the client's running not known.
    TaskModel model;
};

// The three projects are Alpha, beta and an unnamed gamma. Deadlines include a tie of 300 within
// beta, and received times run backwards through the file.
Sample sample() {
    std::vector<wu> records;
    const struct {
        const char* name;
        uint32_t project;
        int32_t state;
        int64_t deadline;
        float progress;
        int64_t received;
    } rows[] = {
        {"b_queued", 1, 2, 300, -1, 5},   {"a_running_slow", 0, 2, 900, 10, 4},
        {"c_done", 2, 5, 100, -1, 3},     {"a_running_fast", 0, 2, 800, 90, 2},
        {"b_also_300", 1, 2, 300, -1, 1},
    };
    for (const auto& row : rows) {
        wu record = result(row.state);
        record.name = record.actname = row.name;
        record.project = row.project;
        record.report_deadline = row.deadline;
        record.received_time = row.received;
        // A negative progress marks a queued task. Running rows get progress and 100 s of elapsed
        // time, so the 90% task has less left than the 10% one.
        if (row.progress >= 0) {
            record.in_progress = true;
            record.active_task_state = 1;
            record.current_progress = record.elapsed_progress = row.progress;
            record.elapsed_used = 100;
        }
        records.push_back(record);
    }
    // Project indices 0, 1 and 2 in the rows refer to these entries in this order.
    Sample s{listOf(records), {}};
    // Gamma has no name and so goes by its URL's host, which also decides its place in project
    // order.
    s.list.projects = {{"http://alpha.example/", "Alpha", false, false},
                       {"http://beta.example/", "beta", false, false},
                       {"http://gamma.example/", "", false, false}};
    s.model = buildTaskModel(s.list, std::nullopt, kNow);
    return s;
}

// Turns selected task indices into result names, in the selection's order.
std::vector<std::string> namesOf(const TaskModel& model, const std::vector<size_t>& selected) {
    std::vector<std::string> names;
    for (const size_t i : selected) names.push_back(recordOf(model, model.tasks[i]).actname);
    return names;
}

// Every order below keeps the state file's order among equal keys.
TEST(TaskQuery, OrdersKeepTheStateFileOrderForTies) {
    const Sample s = sample();
    // Builds a query with only the sort key and direction set.
    const auto order = [&](std::optional<SortKey> key, bool reverse = false) {
        TaskQuery query;
        query.sort = key;
        query.reverse = reverse;
        return namesOf(s.model, selectTasks(s.model, query));
    };
    using V = std::vector<std::string>;
    // With no sort key, tasks stay in the state file's order.
    EXPECT_EQ(order(std::nullopt),
              (V{"b_queued", "a_running_slow", "c_done", "a_running_fast", "b_also_300"}));
    // Running first, the soonest done first; then by deadline, ties in file order.
    EXPECT_EQ(order(SortKey::kDeadline),
              (V{"a_running_fast", "a_running_slow", "c_done", "b_queued", "b_also_300"}));
    // Reversal flips the keys but not the ties: b_queued still comes before b_also_300.
    EXPECT_EQ(order(SortKey::kDeadline, true),
              (V{"b_queued", "b_also_300", "c_done", "a_running_slow", "a_running_fast"}));
    // The finished task ranks above 90%, then 10%, then the queued tasks in file order.
    EXPECT_EQ(order(SortKey::kProgress),
              (V{"c_done", "a_running_fast", "a_running_slow", "b_queued", "b_also_300"}));
    // Result names in byte order.
    EXPECT_EQ(order(SortKey::kTask),
              (V{"a_running_fast", "a_running_slow", "b_also_300", "b_queued", "c_done"}));
    // Received times 1 to 5 in ascending order, the reverse of the file.
    EXPECT_EQ(order(SortKey::kReceived),
              (V{"b_also_300", "a_running_fast", "c_done", "a_running_slow", "b_queued"}));
    // Project names in byte order: "Alpha", "beta", then gamma's host "gamma.example".
    EXPECT_EQ(order(SortKey::kProject),
              (V{"a_running_fast", "a_running_slow", "b_queued", "b_also_300", "c_done"}));
    // Ready to start comes before running, and running before ready to report.
    EXPECT_EQ(order(SortKey::kStatus),
              (V{"b_queued", "b_also_300", "a_running_fast", "a_running_slow", "c_done"}));
}

// Filters keep the state file's order of the tasks they let through.
TEST(TaskQuery, FiltersByProgressProjectAndText) {
    const Sample s = sample();
    const auto kept = [&](TaskQuery query) {
        return namesOf(s.model, selectTasks(s.model, query));
    };
    using V = std::vector<std::string>;
    TaskQuery query;
    // Only the two tasks with active work remain.
    query.only_in_progress = true;
    EXPECT_EQ(kept(query), (V{"a_running_slow", "a_running_fast"}));
    query = {};
    // A project matches by its name, ignoring case.
    query.project = "BETA";  // its name, letters of either case
    EXPECT_EQ(kept(query), (V{"b_queued", "b_also_300"}));
    // A project also matches by part of its URL.
    query.project = "gamma.example/";  // its URL
    EXPECT_EQ(kept(query), (V{"c_done"}));
    // A project that matches nothing leaves an empty selection.
    query.project = "nowhere";
    EXPECT_EQ(kept(query), V{});
    query = {};
    // Text matches result names regardless of letter case.
    query.text = "FAST";
    EXPECT_EQ(kept(query), (V{"a_running_fast"}));
    // Text also matches the project's name, so both Alpha tasks are kept.
    query.text = "alpha";  // the project's name
    EXPECT_EQ(kept(query).size(), 2u);
    // An empty needle is found in any text, but nothing is found in an empty one.
    EXPECT_TRUE(containsText("anything", ""));
    EXPECT_FALSE(containsText("", "x"));
}

}  // namespace
}  // namespace tovrik

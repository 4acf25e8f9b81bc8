// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor's rules, each on a host that shows just its problem, and their printing.

#include "views/doctor.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "views/doctor_view.h"

namespace tovrik {
namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Builds a task whose estimated work is seconds_of_work * 1e9 operations; with the app version's
// flops of 1e9 set in Host, that is seconds_of_work seconds of running, so 3600 gives one hour.
// Project 0 and version index 0 point at the first project and the first app version.
wu taskRecord(const std::string& name, double seconds_of_work, int64_t deadline) {
    wu record = newWu();
    record.name = name + "_wu";
    record.actname = name;
    record.app_name = "sieve";
    record.state = 2;  // downloaded, waiting to start
    record.project = 0;
    record.version_index = 0;
    record.rsc_fpops_est = seconds_of_work * 1e9;
    record.report_deadline = deadline;
    return record;
}

// A host with nothing wrong: a running client, two projects reached an hour ago, one task
// that needs an hour of a week, every mode auto, room on the disk.
struct Host {
    // Each Host field feeds one part of DoctorInput in findings(), so a case can break exactly one
    // reading. Here running true means the client runs, false means it is stopped, and nullopt
    // means unknown (the "no lockfile" case).
    WorkunitList list;
    std::optional<bool> running = true;
    DiskReport disk;
    std::vector<LogMessage> log;
    std::vector<JobLogError> job_errors;
    std::vector<PrefsFileFinding> prefs;
    Host() {
        list = WorkunitList{};
        // One Project object is filled and pushed twice. push_back copies it, so the second
        // project also carries last_rpc_time an hour ago and does not trip the "not reached for
        // days" rule.
        Project project;
        project.master_url = "http://einstein.example/";
        project.name = "Einstein@Home";
        project.last_rpc_time = kNow - 3600;
        list.projects.push_back(project);
        project.master_url = "http://milkyway.example/";
        project.name = "Milkyway@Home";  // no task: only what a rule checks of every project
        list.projects.push_back(project);
        list.apps.push_back({0, "sieve", "Sieve"});
        AppVersion version;
        version.project = 0;
        version.app_name = "sieve";
        version.version_num = 100;
        version.flops = 1e9;
        list.app_versions.push_back(version);
        // The record is written into the spare slot and then committed, in that order, which makes
        // it list.records[0] for the cases that change its deadline or project.
        spareRecord(list) = taskRecord("task_1", 3600, kNow + 7 * 86400);
        commitSpare(list);
        // The value 2 is the mode every case treats as fine; the "never" cases set 3.
        list.client.run_request = list.client.gpu_run_request = list.client.network_request = 2;
        // With both fractions at 1, an hour of work takes an hour of clock. The deadline case
        // lowers on_frac to make the estimate run past the deadline.
        list.host.on_frac = 1;
        list.host.active_frac = 1;
        // The sizes are bytes: 100 GiB disk, 50 GiB free, and project 0 using 1 GiB of a 40 GiB
        // allowance. The allowance case raises that use to exactly 40 GiB.
        disk.usage.total = 100 * kGiB;
        disk.usage.free = 50 * kGiB;
        disk.usage.projects = {{0, 1 * kGiB}};
        disk.allowed = 40 * kGiB;
    }
    // Rebuilds the task model on every call, so a case may change list or running after
    // construction. input.model points at the local model, which outlives the diagnose call that
    // reads it.
    std::vector<Finding> findings() {
        const TaskModel model = buildTaskModel(list, running, kNow);
        DoctorInput input;
        input.model = &model;
        input.now = kNow;
        // The state file counts as written a minute ago; the running cases quote it in their "last
        // written" evidence.
        input.state_modified = kNow - 60;
        // A host with no log lines counts as having no log at all.
        input.log_found = !log.empty();
        input.log = log;
        input.job_errors = job_errors;
        input.disk = &disk;
        input.prefs_files = prefs;
        return diagnose(input);
    }
};

LogMessage logLine(int64_t time, const std::string& project, const std::string& text) {
    return {time, project, text};
}

// Gives a pending upload of project 0 with 4 retries and a next try ten minutes after kNow. Status
// defaults to 1; the "failed for good" case passes -161.
Transfer upload(const std::string& name, double first, int32_t status = 1) {
    Transfer transfer;
    transfer.project = 0;
    transfer.name = name;
    transfer.is_upload = true;
    transfer.status = status;
    transfer.first_request_time = first;
    transfer.num_retries = 4;
    transfer.next_request_time = kNow + 600;
    return transfer;
}

// findings() is called twice. Each call rebuilds the model, so the printed list matches the
// checked one.
TEST(Doctor, AHealthyHostHasNoFinding) {
    Host host;
    EXPECT_TRUE(host.findings().empty());
    std::ostringstream out;
    printFindings(out, host.findings(), 80);
    EXPECT_EQ(out.str(), "No problems found\n");
}

// One rule's test: make changes a healthy Host, and the single finding must match severity,
// contain sentence, hold evidence in one line and carry exactly fix.
struct Case {
    const char* name;
    std::function<void(Host&)> make;
    Severity severity;
    const char* sentence;  // a part of it
    const char* evidence;  // a part of one evidence line; "" for none looked for
    const char* fix;       // "" for none
};

const Case kCases[] = {
    {"stopped client", [](Host& h) { h.running = false; }, Severity::kProblem,
     "client is not running", "last written", "sudo systemctl start boinc-client"},
    {"no lockfile", [](Host& h) { h.running = std::nullopt; }, Severity::kWarning,
     "is unknown: the data directory has no lockfile", "last written",
     "sudo systemctl start boinc-client"},
    {"network never", [](Host& h) { h.list.client.network_request = 3; }, Severity::kProblem,
     "Network activity is set to never", "network mode: never", "tovrik mode network auto"},
    {"cpu never", [](Host& h) { h.list.client.run_request = 3; }, Severity::kProblem,
     "Computing is set to never", "cpu mode: never", "tovrik mode cpu auto"},
    {"gpu never", [](Host& h) { h.list.client.gpu_run_request = 3; }, Severity::kProblem,
     "GPU computing is set to never", "", "tovrik mode gpu auto"},
    {"computing suspended by preferences",
     [](Host& h) {
         // The network suspension is followed by a resume, so only the computation suspension
         // stays current and gives the one finding.
         h.log.push_back(logLine(kNow - 300, "", "Suspending computation - user is active"));
         h.log.push_back(logLine(kNow - 200, "", "Suspending network activity - time of day"));
         h.log.push_back(logLine(kNow - 100, "", "Resuming network activity"));
     },
     Severity::kWarning, "Computing is suspended by the client: user is active.",
     "[---] Suspending computation - user is active", ""},
    {"project suspended", [](Host& h) { h.list.projects[0].suspended_via_gui = true; },
     Severity::kWarning, "Einstein@Home is suspended", "1 unfinished task",
     "tovrik project resume Einstein@Home"},
    {"no new tasks",
     [](Host& h) {
         h.list.projects[0].dont_request_more_work = true;
         // A name with a space checks that the suggested command quotes it.
         h.list.projects[0].name = "World Grid";
     },
     Severity::kWarning, "World Grid is set to get no new tasks", "no new tasks",
     "tovrik project allow-new-tasks 'World Grid'"},
    {"project ended", [](Host& h) { h.list.projects[0].ended = true; }, Severity::kWarning,
     "has ended", "project ended", ""},
    {"detach when done", [](Host& h) { h.list.projects[0].detach_when_done = true; },
     Severity::kNote, "will be removed when its tasks are done", "detach when done", ""},
    {"scheduler failures",
     [](Host& h) {
         h.list.projects[0].nrpc_failures = 5;
         // A back-off two hours ahead of a running client, together with the logged failure, gives
         // the evidence for five failures in a row.
         h.list.projects[0].min_rpc_time = kNow + 7200;
         h.log.push_back(logLine(kNow - 100, "Einstein@Home",
                                 "Scheduler request failed: Couldn't connect to server"));
     },
     Severity::kWarning, "failed 5 times in a row", "Scheduler request failed: Couldn't connect",
     "tovrik project update Einstein@Home"},
    {"server refused work",
     [](Host& h) {
         h.log.push_back(
             logLine(kNow - 900, "Einstein@Home", "Scheduler request completed: got 0 new tasks"));
         h.log.push_back(logLine(kNow - 899, "Einstein@Home", "Project has no tasks available"));
     },
     Severity::kNote, "sent no work at its last answer", "Project has no tasks available", ""},
    {"disk allowance used up",
     [](Host& h) {
         // 40 GiB equals the 40 GiB allowance, so the allowance counts as used up even with 50 GiB
         // free on the disk.
         h.disk.usage.projects = {{0, 40 * kGiB}};
         h.log.push_back(logLine(kNow - 50, "Einstein@Home",
                                 "Not requesting tasks: needs 312.5 MB more disk space"));
     },
     Severity::kProblem, "disk allowance is used up", "largest project: Einstein@Home", ""},
    {"upload pending for hours",
     [](Host& h) {
         // The first request was five hours ago. The logged "connect() failed" line supplies the
         // transfer's last error as evidence.
         h.list.transfers.push_back(upload("task_0_r0", kNow - 5 * 3600));
         h.log.push_back(logLine(kNow - 700, "Einstein@Home",
                                 "Temporarily failed upload of task_0_r0: connect() failed"));
     },
     Severity::kWarning, "1 upload of Einstein@Home pending for over an hour", "connect() failed",
     "tovrik transfer retry --project Einstein@Home"},
    {"transfer failed for good",
     [](Host& h) { h.list.transfers.push_back(upload("task_0_r0", kNow - 86400, -161)); },
     Severity::kProblem, "failed for good", "error -161", ""},
    {"will miss its deadline",
     [](Host& h) {
         h.list.host.on_frac = 0.25;  // an hour of work takes four of the clock
         // The deadline is three hours away, while one hour of work at on_frac 0.25 needs four
         // hours of clock.
         h.list.records[0].report_deadline = kNow + 3 * 3600;
     },
     Severity::kWarning, "will miss the deadline at the current rate", "runs 25% of the time", ""},
    {"past its deadline", [](Host& h) { h.list.records[0].report_deadline = kNow - 60; },
     Severity::kWarning, "1 task of Einstein@Home is past its deadline", "task_1: deadline", ""},
    {"burst of errors",
     [](Host& h) {
         // Three errors with exit code 197 fall one, two and three hours before kNow. The job log
         // names no application, hence "(application unknown)".
         for (int i = 0; i < 3; ++i)
             h.job_errors.push_back(
                 {"Einstein@Home", "gone_" + std::to_string(i), kNow - 3600 * (i + 1), 197});
     },
     Severity::kWarning,
     "3 tasks of (application unknown) (Einstein@Home) ended with a "
     "computation error",
     "197 (time limit exceeded): 3 tasks", ""},
    {"not contacted for days", [](Host& h) { h.list.projects[0].last_rpc_time = kNow - 3 * 86400; },
     Severity::kWarning, "has not been reached for 3 days while it has tasks", "1 unfinished task",
     "tovrik project update Einstein@Home"},
    {"no project", [](Host& h) { h.list.projects.clear(); }, Severity::kWarning,
     "No project is attached", "lists no project", ""},
    {"broken override file",
     [](Host& h) {
         // The closing cpu_usage_limit tag lacks its '>', so the file is not well-formed and the
         // setting after it, disk_max_used_gb, is reported as likely lost.
         h.prefs.push_back({"global_prefs_override.xml",
                            checkPrefsText("<global_preferences>\n<cpu_usage_limit>50"
                                           "</cpu_usage_limit\n<disk_max_used_gb>2"
                                           "</disk_max_used_gb>\n</global_preferences>\n")});
     },
     Severity::kWarning, "local preference file is not well-formed",
     "setting likely lost: disk_max_used_gb", ""},
};

// Each case must give exactly one finding on a host that otherwise has none. An empty evidence
// text matches any line, since find("") returns 0, but the finding still needs at least one
// evidence line for found to become true.
TEST(Doctor, EachRuleOnAHostThatShowsJustItsProblem) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Host host;
        c.make(host);
        const std::vector<Finding> findings = host.findings();
        ASSERT_EQ(findings.size(), 1u) << findings.back().sentence;
        const Finding& finding = findings[0];
        EXPECT_EQ(finding.severity, c.severity);
        EXPECT_NE(finding.sentence.find(c.sentence), std::string::npos) << finding.sentence;
        bool found = false;
        for (const std::string& line : finding.evidence)
            found |= line.find(c.evidence) != std::string::npos;
        EXPECT_TRUE(found) << c.evidence;
        EXPECT_EQ(finding.fix, c.fix);
    }
}

// Project 0 gets no new tasks and project 1 is suspended, so each gives its own warning. A third
// finding, a host-wide problem, comes first.
TEST(Doctor, EveryProjectBlockedIsAProblemOfTheHost) {
    Host host;
    host.list.projects[0].dont_request_more_work = true;
    host.list.projects[1].suspended_via_gui = true;
    const std::vector<Finding> findings = host.findings();
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].severity, Severity::kProblem);
    EXPECT_NE(findings[0].sentence.find("No project will get new work"), std::string::npos);
}

// is_sorted on the severities, with a problem first and a note last, shows that problems sort
// before warnings and warnings before notes. Any problem makes the exit status 2.
TEST(Doctor, SeveralProblemsComeInOrderOfImportance) {
    Host host;
    host.list.projects[0].detach_when_done = true;  // a note
    host.list.projects[0].ended = true;             // a warning
    host.list.client.network_request = 3;           // a problem
    host.running = false;                           // a problem
    const std::vector<Finding> findings = host.findings();
    ASSERT_GE(findings.size(), 4u);
    std::vector<Severity> order;
    for (const Finding& finding : findings) order.push_back(finding.severity);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_NE(findings[0].sentence.find("not running"), std::string::npos);
    EXPECT_EQ(order.back(), Severity::kNote);
    EXPECT_EQ(doctorExitStatus(findings), 2);
}

TEST(Doctor, WhatIsNotKnownIsSaidNotGuessed) {
    Host host;
    host.running = false;
    // A stopped client is not running its back-off, so its next try must be reported as unknown
    // rather than as "backed off until" min_rpc_time.
    host.list.projects[0].nrpc_failures = 4;
    host.list.projects[0].min_rpc_time = kNow + 3600;  // ignored by a client that starts
    // This upload has no logged error, so its evidence must say the last error is unknown.
    host.list.transfers.push_back(upload("task_0_r0", kNow - 7200));
    const std::vector<Finding> findings = host.findings();
    std::string all;
    for (const Finding& finding : findings)
        for (const std::string& line : finding.evidence) all += line + "\n";
    EXPECT_NE(all.find("the next try is unknown while the client is stopped"), std::string::npos);
    EXPECT_EQ(all.find("backed off until"), std::string::npos);
    EXPECT_NE(all.find("the transfer's last error is unknown"), std::string::npos);
    // A stopped client's last suspension is history; a mode set to never is the mode rule's.
    Host stopped;
    stopped.running = false;
    stopped.log.push_back(logLine(kNow - 300, "", "Suspending computation - user is active"));
    // Neither host may report a suspension by the client. The stopped host's log is old, and "user
    // request" on a running host means the mode is set to never, which another rule covers.
    stopped.log.push_back(logLine(kNow - 300, "", "Suspending GPU computation - user request"));
    Host never;
    never.log = {logLine(kNow - 300, "", "Suspending computation - user request")};
    for (Host* host_of : {&stopped, &never})
        for (const Finding& finding : host_of->findings())
            EXPECT_EQ(finding.sentence.find("suspended by the client"), std::string::npos);
}

TEST(Doctor, BadInputNeverCrashes) {
    Host host;
    // Times in the future, a task without a project, a transfer of no project, no disk.
    host.list.projects[0].last_rpc_time = kNow + 86400 * 400;
    // Combines extreme values in one host: a deadline at INT64_MAX, a task and a transfer of no
    // project, a first request at 1e300, an error at INT64_MIN and a log line with no time.
    host.list.records[0].report_deadline = INT64_MAX;
    host.list.records[0].project = wu::kNone;
    Transfer stray = upload("stray", 1e300);
    stray.project = kNoProject;
    host.list.transfers.push_back(stray);
    host.job_errors.push_back({"", "", INT64_MIN, -1});
    host.log.push_back({std::nullopt, "", ""});
    // Unlike findings(), this input has no disk report, no job errors and an unknown running
    // state.
    const TaskModel model = buildTaskModel(host.list, std::nullopt, kNow);
    DoctorInput input;
    input.model = &model;
    input.now = kNow;
    input.log = host.log;
    EXPECT_NO_THROW(diagnose(input));
    // A default DoctorInput has no model. The test expects exactly one finding, the unknown
    // running state.
    DoctorInput empty;                          // no reading at all
    EXPECT_TRUE(diagnose(empty).size() == 1u);  // only "unknown whether the client runs"
}

// At width 40 every line except the fix line must fit, and the fix line must be kept whole. With
// no width (piped output) the first sentence is printed unwrapped after the severity word.
TEST(DoctorView, TextWrapsToTheWidthAndKeepsTheFixWhole) {
    Host host;
    host.list.projects[0].dont_request_more_work = true;
    host.list.projects[0].name = "A Project With A Rather Long Name";
    host.list.projects[1].ended = true;
    std::ostringstream narrow, piped;
    printFindings(narrow, host.findings(), 40);
    printFindings(piped, host.findings(), std::nullopt);
    std::istringstream lines(narrow.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fix: ") == std::string::npos) {
            EXPECT_LE(line.size(), 40u) << line;
        }
    }
    EXPECT_NE(narrow.str().find("fix: tovrik project allow-new-tasks 'A Project With A Rather "
                                "Long Name'\n"),
              std::string::npos);
    EXPECT_EQ(piped.str().rfind("PROBLEM  No project will get new work: each is suspended, set "
                                "to no new tasks, ended or to be removed.\n",
                                0),
              0u);
}

// The fourth argument turns colour on. Removing the two escape codes must give back exactly the
// plain text, so colour adds nothing else.
TEST(DoctorView, ColourPaintsOnlyTheSeverityWord) {
    Host host;
    host.list.client.network_request = 3;
    host.list.projects[0].detach_when_done = true;
    std::ostringstream plain, painted;
    printFindings(plain, host.findings(), std::nullopt);
    printFindings(painted, host.findings(), std::nullopt, true);
    EXPECT_EQ(painted.str().rfind("\x1b[1;31mPROBLEM\x1b[0m  Network activity", 0), 0u);
    // "NOTE" is padded to the same 9 columns as "PROBLEM  ", so sentences line up under one
    // another.
    EXPECT_NE(painted.str().find("\nNOTE     Einstein@Home will be removed"), std::string::npos);
    std::string stripped = painted.str();
    for (const char* code : {"\x1b[1;31m", "\x1b[0m"})
        for (size_t at; (at = stripped.find(code)) != std::string::npos;)
            stripped.erase(at, std::string(code).size());
    EXPECT_EQ(stripped, plain.str());
}

// The JSON status equals doctorExitStatus (2 with a problem), and an empty fix becomes null. The
// metrics output prints a line for every severity, with 0 for warnings here.
TEST(DoctorView, JsonRecordsAndMetricCounts) {
    Host host;
    host.list.client.network_request = 3;
    host.list.projects[0].detach_when_done = true;
    std::ostringstream json, metrics;
    printFindingsJson(json, host.findings());
    const auto document = nlohmann::json::parse(json.str());
    EXPECT_EQ(document["status"], 2);
    ASSERT_EQ(document["findings"].size(), 2u);
    EXPECT_EQ(document["findings"][0]["severity"], "problem");
    EXPECT_EQ(document["findings"][0]["fix"], "tovrik mode network auto");
    EXPECT_TRUE(document["findings"][1]["fix"].is_null());
    EXPECT_EQ(document["findings"][1]["subject"], "project");
    printFindingMetrics(metrics, host.findings());
    EXPECT_NE(metrics.str().find("tovrik_doctor_findings{severity=\"problem\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.str().find("tovrik_doctor_findings{severity=\"warning\"} 0\n"),
              std::string::npos);
    EXPECT_NE(metrics.str().find("tovrik_doctor_findings{severity=\"note\"} 1\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tovrik

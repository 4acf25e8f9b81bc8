// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the work itself: transfers stuck or failed, deadlines, bursts of errors.

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/deadline_risk.h"
#include "core/text_format.h"
#include "views/doctor.h"

namespace tovrik {
namespace {

// Seconds, compared with now minus first_request_time. A transfer pending exactly 3600 s is not
// yet stuck.
constexpr double kPendingLimit = 3600;  // a transfer pending longer: a warning
// One day in seconds. Job-log errors outside [now - 86400, now] are ignored.
constexpr int64_t kErrorWindow = 86400;
// The number of distinct task names one project and application pair needs before errorBursts
// reports it.
constexpr size_t kErrorBurst = 3;  // errors of one app within the window
constexpr size_t kNamesShown = 3;

// An index past the list gives an empty name, so the finding still builds.
std::string projectNameAt(const TaskModel& model, uint32_t project) {
    return project < model.project_names.size() ? model.project_names[project] : std::string();
}

// What a client's exit code for a task means, where BOINC gives it a name.
std::string exitCodeText(int32_t code) {
    switch (code) {
        case 192:
            return "192 (could not write its state file)";
        case 193:
            return "193 (killed by a signal)";
        case 194:
            return "194 (aborted by the client)";
        case 195:
            return "195 (a child process failed)";
        case 196:
            return "196 (disk limit exceeded)";
        case 197:
            return "197 (time limit exceeded)";
        case 198:
            return "198 (memory limit exceeded)";
        case 201:
            return "201 (its GPU is missing)";
        case 205:
            return "205 (out of memory)";
        case 206:
            return "206 (could not start)";
        // Codes without a name come back as the bare number, e.g. -1 gives "-1".
        default:
            return std::to_string(code);
    }
}

// Exit codes of tasks aborted, not failed.
bool abortedCode(int32_t code) {
    return code == 200 || code == 202 || code == 203;
}

// Shows at most three names, then a count of the rest. For example, 5 names give three lines plus
// "and 2 more". Names keep the order in which tasks were met.
void addNames(Finding& finding, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        finding.evidence.push_back(names[i]);
    if (names.size() > kNamesShown)
        finding.evidence.push_back("and " + std::to_string(names.size() - kNamesShown) + " more");
}

// A transfer with a negative status becomes its own problem at once. Others pending for over an
// hour are grouped by project name and direction, one warning per group. The map orders groups by
// project name, downloads (false) before uploads (true).
void pendingTransfers(const DoctorInput& input, std::vector<Finding>& findings) {
    const TaskModel& model = *input.model;
    // By project and direction, the oldest first within each.
    std::map<std::pair<std::string, bool>, std::vector<const Transfer*>> stuck;
    for (const Transfer& transfer : model.list->transfers) {
        const std::string project = projectNameAt(model, transfer.project);
        if (transfer.status < 0) {
            Finding finding;
            finding.severity = Severity::kProblem;
            finding.subject = "transfer";
            finding.name = transfer.name;
            finding.sentence = std::string("The ") + (transfer.is_upload ? "upload" : "download") +
                               " of " + transfer.name +
                               " failed for good: its task cannot be "
                               "reported as done.";
            finding.evidence.push_back(project + ", error " + std::to_string(transfer.status) +
                                       ", " + std::to_string(transfer.num_retries) + " retries");
            if (!transfer.error_msg.empty()) finding.evidence.push_back(transfer.error_msg);
            findings.push_back(std::move(finding));
            continue;
        }
        // A first_request_time of 0 or less counts as unknown, and the transfer is skipped.
        if (transfer.first_request_time <= 0 ||
            static_cast<double>(input.now) - transfer.first_request_time <= kPendingLimit)
            continue;
        // Pointers into model.list->transfers stay valid for this call because the model is not
        // changed here.
        stuck[{project, transfer.is_upload}].push_back(&transfer);
    }
    for (auto& [key, transfers] : stuck) {
        const auto& [project, upload] = key;
        // Picks the earliest first_request_time; on a tie, the first in list order. A group is
        // never empty because it is created by a push_back.
        const Transfer& oldest = **std::min_element(
            transfers.begin(), transfers.end(), [](const Transfer* a, const Transfer* b) {
                return a->first_request_time < b->first_request_time;
            });
        const char* kind = upload ? "upload" : "download";
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "transfer";
        finding.name = project;
        finding.sentence = std::to_string(transfers.size()) + " " + kind +
                           (transfers.size() == 1 ? "" : "s") + " of " + project +
                           " pending for over an hour.";
        std::string line = "oldest: " + oldest.name + ", since " +
                           findingTime(static_cast<int64_t>(oldest.first_request_time)) + ", " +
                           std::to_string(oldest.num_retries) + " retries";
        // The next try is shown only when it still lies ahead.
        if (oldest.next_request_time > static_cast<double>(input.now))
            line += ", next try " + findingTime(static_cast<int64_t>(oldest.next_request_time));
        finding.evidence.push_back(line);
        // Looks for "failed upload of " or "failed download of " under this project. The
        // missing-log line appears only when no log was found at all, not when a found log simply
        // lacks the message.
        if (const LogMessage* error =
                lastLogMessage(input, project, std::string("failed ") + kind + " of "))
            finding.evidence.push_back(logEvidence(*error));
        else if (!input.log_found)
            finding.evidence.push_back(
                "the transfer's last error is unknown: no event log was found");
        if (model.list->client.network_request == 3)
            finding.evidence.push_back("network mode: never");
        finding.fix = "tovrik transfer retry --project " + shellWord(project);
        findings.push_back(std::move(finding));
    }
}

// Classifies each unfinished task with deadlineRisk from its remaining time and the host's on and
// active fractions. Each task goes into at most one map, past or late, keyed by project text. Each
// map yields one warning per project.
void deadlines(const DoctorInput& input, std::vector<Finding>& findings) {
    const TaskModel& model = *input.model;
    const HostInfo& host = model.list->host;
    std::map<std::string, std::vector<std::string>> past, late;
    for (const Task& task : model.tasks) {
        if (task.finished) continue;
        const wu& record = recordOf(model, task);
        // deadlineRisk fills this with the estimated finish time, read only for kWillMiss.
        double finish = 0;
        const DeadlineRisk risk = deadlineRisk(input.now, record.report_deadline, task.remaining,
                                               host.on_frac, host.active_frac, &finish);
        const std::string project = projectText(model, task);
        if (risk == DeadlineRisk::kPast)
            past[project].push_back(record.actname + ": deadline " +
                                    findingTime(record.report_deadline));
        else if (risk == DeadlineRisk::kWillMiss)
            late[project].push_back(record.actname + ": deadline " +
                                    findingTime(record.report_deadline) + ", done about " +
                                    findingTime(static_cast<int64_t>(std::min(finish, 4e12))));
    }
    for (const auto& [project, names] : past) {
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "task";
        finding.name = project;
        finding.sentence = std::to_string(names.size()) + " task" + (names.size() == 1 ? "" : "s") +
                           " of " + project +
                           (names.size() == 1 ? " is past its" : " are past their") +
                           " deadline: the work may earn nothing.";
        addNames(finding, names);
        findings.push_back(std::move(finding));
    }
    for (const auto& [project, names] : late) {
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "task";
        finding.name = project;
        finding.sentence = std::to_string(names.size()) + " task" + (names.size() == 1 ? "" : "s") +
                           " of " + project + " will miss the deadline at the current rate.";
        // A fraction outside (0, 1] is shown as 100%. For example, on_frac 0.5 and active_frac 0
        // print "runs 50% … computes 100% of that".
        finding.evidence.push_back(
            format("the client runs %.0f%% of the time and computes %.0f%% of that",
                   100 * (host.on_frac > 0 && host.on_frac <= 1 ? host.on_frac : 1),
                   100 * (host.active_frac > 0 && host.active_frac <= 1 ? host.active_frac : 1)));
        addNames(finding, names);
        findings.push_back(std::move(finding));
    }
}

// Combines two sources into groups keyed by project and application: state-file tasks with a
// computation error, and job-log errors from the last day. Aborted codes are left out of both
// sources. A group with at least three distinct task names becomes a warning that lists how many
// tasks ended with each exit code.
void errorBursts(const DoctorInput& input, std::vector<Finding>& findings) {
    const TaskModel& model = *input.model;
    struct Burst {
        std::set<std::string> tasks;
        std::map<int32_t, size_t> codes;
    };
    std::map<std::pair<std::string, std::string>, Burst> bursts;  // project, application
    // Built from every task, not only failed ones, so a job-log error of a task still in the state
    // can be given its application.
    std::map<std::string, std::string> app_of;                    // task name: application
    for (const Task& task : model.tasks) {
        const wu& record = recordOf(model, task);
        const std::string& app = applicationText(model, task);
        app_of[record.actname] = app;
        if (task.status != TaskStatus::kComputationError || abortedCode(record.exit_status))
            continue;
        Burst& burst = bursts[{projectText(model, task), app}];
        // insert(...).second is true only for a name new to the group, so a task seen in both
        // sources under the same key counts once.
        if (burst.tasks.insert(record.actname).second) ++burst.codes[record.exit_status];
    }
    for (const JobLogError& error : input.job_errors) {
        if (error.exit_status == 0 || abortedCode(error.exit_status)) continue;
        // The window is inclusive at its old end. Times after now are dropped.
        if (error.finished < input.now - kErrorWindow || error.finished > input.now) continue;
        const auto app = app_of.find(error.task);
        // A job whose task is no longer in the state is grouped under "(application unknown)" per
        // project.
        Burst& burst =
            bursts[{error.project,
                    app == app_of.end() ? std::string("(application unknown)") : app->second}];
        if (burst.tasks.insert(error.task).second) ++burst.codes[error.exit_status];
    }
    for (const auto& [key, burst] : bursts) {
        if (burst.tasks.size() < kErrorBurst) continue;
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "project";
        finding.name = key.first;
        finding.sentence = std::to_string(burst.tasks.size()) + " tasks of " + key.second + " (" +
                           key.first + ") ended with a computation error within a day.";
        // The codes map runs from the lowest exit code up, so evidence lines come in that order.
        for (const auto& [code, count] : burst.codes)
            finding.evidence.push_back("exit code " + exitCodeText(code) + ": " +
                                       std::to_string(count) + " task" + (count == 1 ? "" : "s"));
        findings.push_back(std::move(finding));
    }
}

}  // namespace

void transferFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    pendingTransfers(input, findings);
}

void taskFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    // Deadline findings are appended before error bursts, which sets their order in the output.
    deadlines(input, findings);
    errorBursts(input, findings);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the projects: why one will not get work, and whether it is still reached.

#include <string>

#include "core/project_name.h"
#include "views/doctor.h"

namespace tovrik {
namespace {

constexpr double kContactLimit = 2 * 86400;  // longer without a reply, with tasks: a warning
constexpr int32_t kFailuresShown = 3;        // from the third failure a project backoff applies

// What the server said last when it sent nothing, if nothing was sent since. Its "needs N MB
// more disk space" is the disk rule's evidence.
const char* const kRefusals[] = {
    "Project has no tasks available",       "No tasks sent",    "No work sent",
    "reached a limit on tasks in progress", "Not sending work",
};

// Walks the event log newest first, looking only at this project's messages. It returns the newest
// refusal unless a later reply got tasks, in which case it returns null. A reply of "got 0 new
// tasks" does not end the walk, so an older refusal still counts. Matching is by case-sensitive
// substring. The pointer points into input.log.
const LogMessage* lastRefusal(const DoctorInput& input, const std::string& project) {
    for (auto message = input.log.rbegin(); message != input.log.rend(); ++message) {
        if (message->project != project) continue;
        // Work got after a refusal makes it history.
        if (message->text.find("Scheduler request completed: got ") != std::string::npos &&
            message->text.find("got 0 new tasks") == std::string::npos)
            return nullptr;
        // When one message holds several refusal texts, the same message is returned on the first
        // match.
        for (const char* refusal : kRefusals)
            if (message->text.find(refusal) != std::string::npos) return &*message;
    }
    return nullptr;
}

// Here a project is its position in list->projects, as passed from projectFindings. Each call
// scans every task, so the whole rule costs projects times tasks.
size_t unfinishedTasks(const TaskModel& model, uint32_t project) {
    size_t count = 0;
    for (const Task& task : model.tasks)
        if (!task.finished && recordOf(model, task).project == project) ++count;
    return count;
}

// Fills only the fields that every project rule shares; the caller adds evidence and fix.
Finding projectFinding(Severity severity, const std::string& name, std::string sentence) {
    Finding finding;
    finding.severity = severity;
    finding.subject = "project";
    finding.name = name;
    finding.sentence = std::move(sentence);
    return finding;
}

// The name goes through shellWord so that a copied fix line keeps a name with spaces as one
// argument, e.g. "tovrik project resume " followed by the quoted name.
std::string projectCommand(const char* verb, const std::string& name) {
    return std::string("tovrik project ") + verb + " " + shellWord(name);
}

}  // namespace

// For each project, in state-file order, it checks four settings that stop new work, then repeated
// scheduler failures, a server refusal and a long silence. A project can get several findings.
// After the loop it adds one host finding when no project is attached or when every project is
// blocked.
void projectFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    const TaskModel& model = *input.model;
    const std::vector<Project>& projects = model.list->projects;
    size_t blocked = 0;
    for (uint32_t index = 0; index < projects.size(); ++index) {
        const Project& project = projects[index];
        const std::string name = projectDisplayName(project);
        const size_t tasks = unfinishedTasks(model, index);
        // For example, 1 task gives "1 unfinished task" and 0 gives "0 unfinished tasks".
        const std::string tasks_text =
            std::to_string(tasks) + " unfinished task" + (tasks == 1 ? "" : "s");
        bool gets_no_work = false;
        if (project.suspended_via_gui) {
            Finding finding = projectFinding(Severity::kWarning, name,
                                             name +
                                                 " is suspended: its tasks do not run and it "
                                                 "asks for no work.");
            finding.evidence.push_back("suspended by user (state file); " + tasks_text);
            finding.fix = projectCommand("resume", name);
            findings.push_back(std::move(finding));
            gets_no_work = true;
        }
        if (project.dont_request_more_work) {
            Finding finding =
                projectFinding(Severity::kWarning, name, name + " is set to get no new tasks.");
            finding.evidence.push_back("no new tasks (state file); " + tasks_text);
            finding.fix = projectCommand("allow-new-tasks", name);
            findings.push_back(std::move(finding));
            gets_no_work = true;
        }
        if (project.ended) {
            Finding finding = projectFinding(Severity::kWarning, name,
                                             name + " has ended: it sends no more work.");
            finding.evidence.push_back("project ended (state file); " + tasks_text);
            findings.push_back(std::move(finding));
            gets_no_work = true;
        }
        // This one is only a note, yet it still marks the project as getting no work and counts
        // toward blocked.
        if (project.detach_when_done) {
            Finding finding = projectFinding(Severity::kNote, name,
                                             name + " will be removed when its tasks are done.");
            finding.evidence.push_back("detach when done (state file); " + tasks_text);
            findings.push_back(std::move(finding));
            gets_no_work = true;
        }
        // Projects are counted here, not findings, so a project that is both suspended and ended
        // adds one.
        if (gets_no_work) ++blocked;
        // This check does not depend on gets_no_work, so a suspended project that keeps failing
        // gets both findings.
        if (project.nrpc_failures >= kFailuresShown) {
            Finding finding =
                projectFinding(Severity::kWarning, name,
                               name + "'s scheduler requests have failed " +
                                   std::to_string(project.nrpc_failures) + " times in a row.");
            finding.evidence.push_back(
                "last successful reply: " +
                (project.last_rpc_time > 0
                     ? findingTime(static_cast<int64_t>(project.last_rpc_time))
                     : std::string("never")));
            // The client drops its backoff when it starts: the time means something only now.
            if (model.client_running == true && project.min_rpc_time > input.now)
                finding.evidence.push_back("backed off until " +
                                           findingTime(static_cast<int64_t>(project.min_rpc_time)));
            else if (model.client_running != true)
                finding.evidence.push_back("the next try is unknown while the client is stopped");
            if (const LogMessage* failed = lastLogMessage(input, name, "Scheduler request failed"))
                finding.evidence.push_back(logEvidence(*failed));
            finding.fix = projectCommand("update", name);
            findings.push_back(std::move(finding));
        }
        // A refusal is reported only when none of the four settings already explains the missing
        // work. It is a warning when the project has no unfinished task, and a note while tasks
        // remain.
        if (!gets_no_work)
            if (const LogMessage* refusal = lastRefusal(input, name)) {
                Finding finding =
                    projectFinding(tasks == 0 ? Severity::kWarning : Severity::kNote, name,
                                   name + "'s server sent no work at its last answer.");
                finding.evidence.push_back(logEvidence(*refusal));
                finding.evidence.push_back(tasks_text);
                findings.push_back(std::move(finding));
            }
        // This is computed even when last_rpc_time is 0. The next line's test keeps a project that
        // was never reached from getting this finding. For example, now minus the last reply =
        // 200000 s, which is over 172800, so the project gets a warning.
        const double silent = static_cast<double>(input.now) - project.last_rpc_time;
        if (tasks > 0 && project.last_rpc_time > 0 && silent > kContactLimit) {
            Finding finding = projectFinding(
                Severity::kWarning, name,
                name + " has not been reached for " + spanText(silent) + " while it has tasks.");
            finding.evidence.push_back("last successful reply: " +
                                       findingTime(static_cast<int64_t>(project.last_rpc_time)));
            finding.evidence.push_back(tasks_text);
            finding.fix = projectCommand("update", name);
            findings.push_back(std::move(finding));
        }
    }
    // The empty case must come first: with no project, blocked (0) equals size (0) and would
    // wrongly give the "each is blocked" problem.
    if (projects.empty()) {
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "host";
        finding.sentence = "No project is attached: the client has no work to get.";
        finding.evidence.push_back("the state file lists no project");
        findings.push_back(std::move(finding));
    } else if (blocked == projects.size()) {
        Finding finding;
        finding.severity = Severity::kProblem;
        finding.subject = "host";
        finding.sentence =
            "No project will get new work: each is suspended, set to no new tasks, "
            "ended or to be removed.";
        // For example, 1 gives "1 project attached" and 3 gives "3 projects attached".
        finding.evidence.push_back(std::to_string(projects.size()) + " project" +
                                   (projects.size() == 1 ? "" : "s") + " attached");
        findings.push_back(std::move(finding));
    }
}

}  // namespace tovrik

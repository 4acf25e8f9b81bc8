// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/actions.h"

#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string_view>

#include "cli/action_client.h"
#include "core/task.h"
#include "core/text_mend.h"
#include "core/timefmt.h"
#include "read/client_lock.h"
#include "read/cycle.h"
#include "rpc/reply.h"

namespace tovrik {
namespace {

// One row per action verb; findVerb matches it against the second operand, and act uses element
// and done.
struct Verb {
    std::string_view word;  // as the command line names it
    const char* element;    // the client's operation
    const char* done;       // what the outcome says of a done item
};

// abort is the task verb that always asks for confirmation, whatever the number of targets;
// runStateAction passes that as the always flag.
constexpr Verb kTaskVerbs[] = {
    {"suspend", "suspend_result", "suspended"},
    {"resume", "resume_result", "resumed"},
    {"abort", "abort_result", "aborted"},
};
constexpr Verb kProjectVerbs[] = {
    {"update", "project_update", "update asked for"},
    {"suspend", "project_suspend", "suspended"},
    {"resume", "project_resume", "resumed"},
    {"no-new-tasks", "project_nomorework", "gets no new tasks"},
    {"allow-new-tasks", "project_allowmorework", "may get new tasks"},
};
constexpr Verb kTransferVerbs[] = {{"retry", "retry_file_transfer", "retried"}};

// The first operand is the action word itself, so a verb needs at least two operands; an unknown
// verb gives null.
template <size_t N>
const Verb* findVerb(const Verb (&verbs)[N], const std::vector<std::string>& operands) {
    if (operands.size() < 2) return nullptr;
    for (const Verb& verb : verbs)
        if (verb.word == operands[1]) return &verb;
    return nullptr;
}

int usage(std::ostream& err, const char* text) {
    err << "tovrik: usage: tovrik " << text << "\n";
    return kActionUsage;
}

// Everything after the action and verb; it is only called once a verb was found, so at least two
// operands exist.
std::vector<std::string> namesOf(const Options& options) {
    return {options.operands.begin() + 2, options.operands.end()};
}

enum class Kind { kTask, kProject, kTransfer };

// What the client's operation on a target looks like on the wire.
std::string requestFor(const Verb& verb, const ActionTarget& target, Kind kind) {
    std::string body = "<";
    body += verb.element;
    body += ">\n<project_url>" + escapeXml(target.project_url) + "</project_url>\n";
    if (kind == Kind::kTask) body += "<name>" + escapeXml(target.name) + "</name>\n";
    if (kind == Kind::kTransfer) body += "<filename>" + escapeXml(target.name) + "</filename>\n";
    return body + "</" + verb.element + ">";
}

// Sends each target's operation; every target gets its outcome, the connection's failure too.
int act(const Options& options, ClientSession& session, bool connected,
        const std::string& connect_error, const std::string& command, const Verb& verb, Kind kind,
        const std::vector<ActionTarget>& targets, std::ostream& out, std::ostream& err) {
    // Each target is sent on its own, so one refusal does not stop the rest. When not connected,
    // nothing is sent and every target records "not sent:" with the connection error, so the
    // report still lists them all and fails.
    std::vector<ItemOutcome> outcomes;
    for (const ActionTarget& target : targets) {
        ItemOutcome outcome{target, {}};
        if (!connected)
            outcome.error = "not sent: " + connect_error;
        else if (const auto error = operationError(session, requestFor(verb, target, kind)))
            outcome.error = *error;
        outcomes.push_back(std::move(outcome));
    }
    return reportOutcomes(options, command, verb.done, outcomes, out, err);
}

// Task and project actions name what the state file holds.
int runStateAction(const Options& options, const DataPaths& paths, std::istream* answers,
                   std::ostream& out, std::ostream& err, bool tasks) {
    const Verb* verb =
        tasks ? findVerb(kTaskVerbs, options.operands) : findVerb(kProjectVerbs, options.operands);
    const std::vector<std::string> names = verb ? namesOf(options) : std::vector<std::string>{};
    // A task action needs names or --project; a project action needs names.
    if (tasks && (!verb || (names.empty() && options.project_filter.empty())))
        return usage(err, "task suspend|resume|abort NAME... | --project TEXT [--status S]");
    if (!tasks && (!verb || names.empty()))
        return usage(err, "project update|suspend|resume|no-new-tasks|allow-new-tasks PROJECT...");
    // Targets come from the state file. Both message streams of loadWorkunits go into a buffer
    // that is discarded.
    WorkunitList list;
    std::ostringstream ignored;
    const ReadStatus read = loadWorkunits(paths, list, ignored, ignored);
    if (read != ReadStatus::kOk) return readFailed(read, err);
    const TaskModel model = buildTaskModel(list, clientRunning(paths.directory), currentTime());
    std::vector<ActionTarget> targets;
    const bool resolved = tasks ? resolveTasks(model, names, options.project_filter,
                                               options.status_filter, targets, err)
                                : resolveProjects(model, names, targets, err);
    // A name that fails to resolve gives status 2 before any confirmation or connection.
    if (!resolved) return kActionUsage;
    const std::string command = std::string(tasks ? "task " : "project ") + std::string(verb->word);
    int status = kActionDone;
    // Confirmation comes before connecting, so declining never touches the client.
    if (!confirmed(options, answers, err, verb->word == "abort", command, targets, status))
        return status;
    ClientSession session;
    std::string error;
    // A failed connection does not return here; act reports it against each target.
    const bool connected = openSession(session, options, paths, error);
    return act(options, session, connected, error, command, *verb,
               tasks ? Kind::kTask : Kind::kProject, targets, out, err);
}

int runTransferAction(const Options& options, const DataPaths& paths, std::istream* answers,
                      std::ostream& out, std::ostream& err) {
    const Verb* verb = findVerb(kTransferVerbs, options.operands);
    if (!verb) return usage(err, "transfer retry [FILE...] [--project TEXT]");
    // The pending transfers are the client's to tell: the state file lags behind it.
    ClientSession session;
    std::string error;
    std::optional<RpcElement> transfers;
    if (openSession(session, options, paths, error))
        transfers = queryClient(session, "<get_file_transfers/>", error);
    // An unreachable client or a failed query lands here, with error explaining which.
    if (!transfers) return reportFailure(options, "transfer retry", error, kActionFailed, out, err);
    std::vector<ActionTarget> targets;
    if (!resolveTransfers(*transfers, namesOf(options), options.project_filter, targets, err))
        return kActionUsage;
    // Nothing pending is not a failure: the message goes to out, or to err under --json so that
    // out holds only the JSON document. The empty report then gives ok true and status 0.
    if (targets.empty()) {
        (options.opt_json ? err : out) << "tovrik: no transfer is pending\n";
        return reportOutcomes(options, "transfer retry", verb->done, {}, out, err);
    }
    int status = kActionDone;
    if (!confirmed(options, answers, err, false, "transfer retry", targets, status)) return status;
    // connected is true because the session opened above.
    return act(options, session, true, "", "transfer retry", *verb, Kind::kTransfer, targets, out,
               err);
}

}  // namespace

bool isActionCommand(const Options& options) {
    if (options.operands.empty()) return false;
    const std::string& word = options.operands.front();
    return word == "task" || word == "project" || word == "transfer" || word == "mode";
}

bool confirmed(const Options& options, std::istream* answers, std::ostream& err, bool always,
               const std::string& what, const std::vector<ActionTarget>& targets, int& status) {
    // --yes skips the question, and so does an action that does not demand one when it has at most
    // one target.
    if (options.opt_yes || (!always && targets.size() <= 1)) return true;
    // Without a terminal the question cannot be asked, so nothing is sent and the status is 2.
    if (!answers) {
        err << "tovrik: " << what << " of " << targets.size()
            << (targets.size() == 1 ? " item" : " items")
            << " needs --yes when there is no terminal to ask; nothing was sent\n";
        status = kActionUsage;
        return false;
    }
    err << what << ":\n";
    for (const ActionTarget& target : targets)
        err << "  " << target.name
            << (target.project.empty() || target.project == target.name
                    ? ""
                    : " (" + target.project + ")")
            << "\n";
    err << "Go on? [y/N] " << std::flush;
    std::string answer;
    std::getline(*answers, answer);
    // Only "y", "Y" or "yes" goes on. An empty line or end of input leaves answer empty and counts
    // as no, giving status 1.
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    err << "tovrik: nothing was sent\n";
    status = kActionFailed;
    return false;
}

// Errors always go to err. Done items print on out only without --json; with --json, out gets one
// document holding command, ok and the items. Empty outcomes count as all done, so the result is
// 0.
int reportOutcomes(const Options& options, const std::string& command, const char* done,
                   const std::vector<ItemOutcome>& outcomes, std::ostream& out, std::ostream& err) {
    bool all_done = true;
    nlohmann::json items = nlohmann::json::array();
    for (const ItemOutcome& outcome : outcomes) {
        const ActionTarget& target = outcome.target;
        all_done = all_done && outcome.error.empty();
        nlohmann::json item = {{"name", target.name},
                               {"project", target.project},
                               {"project_url", target.project_url},
                               {"ok", outcome.error.empty()}};
        if (!outcome.error.empty()) item["error"] = outcome.error;
        items.push_back(std::move(item));
        const std::string label =
            target.name + (target.project.empty() || target.project == target.name
                               ? ""
                               : " (" + target.project + ")");
        if (!outcome.error.empty())
            err << "tovrik: " << command << " " << label << ": " << outcome.error << "\n";
        else if (!options.opt_json)
            out << label << ": " << done << "\n";
    }
    if (options.opt_json)
        out << nlohmann::json{{"command", command}, {"ok", all_done}, {"items", items}}.dump(
                   2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
    out.flush();
    return all_done ? kActionDone : kActionFailed;
}

// The message always goes to err; with --json, out also gets a document with ok false and an empty
// items array.
int reportFailure(const Options& options, const std::string& command, const std::string& error,
                  int status, std::ostream& out, std::ostream& err) {
    err << "tovrik: " << error << "\n";
    if (options.opt_json)
        out << nlohmann::json{{"command", command},
                              {"ok", false},
                              {"error", error},
                              {"items", nlohmann::json::array()}}
                   .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
    out.flush();
    return status;
}

// Expects the first operand to be one isActionCommand accepts; anything other than task, project
// or transfer is treated as mode.
int runAction(const Options& options, const DataPaths& paths, std::istream* answers,
              std::ostream& out, std::ostream& err) {
    const std::string& word = options.operands.front();
    if (word == "task" || word == "project")
        return runStateAction(options, paths, answers, out, err, word == "task");
    if (word == "transfer") return runTransferAction(options, paths, answers, out, err);
    return runModeAction(options, paths, out, err);
}

}  // namespace tovrik

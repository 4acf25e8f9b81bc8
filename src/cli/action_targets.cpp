// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/action_targets.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "core/project_name.h"
#include "core/task_query.h"
#include "core/text_mend.h"
#include "core/workunit.h"

namespace tovrik {
namespace {

// How many close matches a refusal lists.
constexpr size_t kShownMatches = 8;

// Equal lengths plus containment mean the same text, under whatever letter matching containsText
// applies.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && containsText(a, b);
}

// The candidates whose name holds the given one; else those that begin as it does, for a
// name mistyped toward its end.
std::vector<std::string> closeMatches(const std::vector<ActionTarget>& candidates,
                                      const std::string& name) {
    // First pass: every candidate whose name holds the given name.
    std::vector<std::string> close;
    for (const ActionTarget& candidate : candidates)
        if (containsText(candidate.name, name)) close.push_back(candidate.name);
    // Runs only when the first pass found nothing. It compares prefixes of decreasing length, from
    // the shorter of the name's length and 24 down to 4, and stops at the first length that yields
    // any match. A name shorter than 4 gets no fallback.
    for (size_t keep = std::min<size_t>(name.size(), 24); close.empty() && keep >= 4; --keep)
        for (const ActionTarget& candidate : candidates)
            if (containsText(candidate.name.substr(0, keep), name.substr(0, keep)))
                close.push_back(candidate.name);
    return close;
}

// Shows at most kShownMatches (8) entries, so 11 matches print 8 lines and "(and 3 more)".
void listMatches(std::ostream& err, const std::vector<std::string>& close) {
    for (size_t i = 0; i < close.size() && i < kShownMatches; ++i) err << "  " << close[i] << "\n";
    if (close.size() > kShownMatches)
        err << "  (and " << close.size() - kShownMatches << " more)\n";
}

// Each name to the one candidate it names: exactly (letters of either case alike for what is
// not a task), else by a part that one candidate alone holds.
bool pickNamed(const std::vector<ActionTarget>& candidates, const std::vector<std::string>& names,
               const char* kind, bool exact_case, std::vector<ActionTarget>& targets,
               std::ostream& err) {
    // Every name is tried even after one fails, so all unknown or ambiguous names are reported
    // together. Names that do resolve are still appended to targets.
    bool ok = true;
    for (const std::string& name : names) {
        const ActionTarget* found = nullptr;
        // The first exact match wins.
        for (const ActionTarget& candidate : candidates)
            if (exact_case ? candidate.name == name : sameText(candidate.name, name)) {
                found = &candidate;
                break;
            }
        const std::vector<std::string> close = closeMatches(candidates, name);
        // A single partial match counts as that name. Because the loop does not break, candidates
        // sharing that name leave the last one chosen.
        if (!found && close.size() == 1)
            for (const ActionTarget& candidate : candidates)
                if (candidate.name == close.front()) found = &candidate;
        if (found) {
            targets.push_back(*found);
            continue;
        }
        ok = false;
        // Two or more first-pass matches mean the name is ambiguous. Matches from the prefix
        // fallback never hold the name, since the fallback runs only when none did, so they are
        // offered as close matches instead.
        const bool ambiguous = !close.empty() && containsText(close.front(), name);
        err << "tovrik: " << (ambiguous ? "more than one " : "no ") << kind << " named '"
            << mendText(name) << "'"
            << (close.empty() ? ""
                : ambiguous   ? ":\n"
                              : "; close matches:\n");
        // With no matches, the message line ends here; otherwise the chosen suffix already ended
        // it.
        if (close.empty()) err << "\n";
        listMatches(err, close);
    }
    return ok;
}

// An empty wanted status accepts every status; otherwise either the status code or its label must
// equal wanted.
bool statusMatches(TaskStatus status, const std::string& wanted) {
    return wanted.empty() || sameText(statusCode(status), wanted) ||
           sameText(statusLabel(status), wanted);
}

}  // namespace

bool resolveTasks(const TaskModel& model, const std::vector<std::string>& names,
                  const std::string& project, const std::string& status,
                  std::vector<ActionTarget>& targets, std::ostream& err) {
    // An unknown status is refused with the full list, instead of surfacing later as "no task".
    if (!status.empty() && std::none_of(std::begin(kTaskStatuses), std::end(kTaskStatuses),
                                        [&](TaskStatus s) { return statusMatches(s, status); })) {
        err << "tovrik: no status is called '" << mendText(status) << "'; the statuses are:\n";
        for (const TaskStatus s : kTaskStatuses) err << "  " << statusCode(s) << "\n";
        return false;
    }
    std::vector<ActionTarget> candidates;
    for (const Task& task : model.tasks) {
        const Project* owner = projectOf(model, task);
        const std::string& shown = projectText(model, task);
        // Tasks with no owning project, or whose record has no actname, are never candidates,
        // because the request needs both.
        if (!owner || recordOf(model, task).actname.empty()) continue;
        if (!containsText(shown, project) && !containsText(owner->master_url, project)) continue;
        if (!statusMatches(task.status, status)) continue;
        // Every task of a project means the ones still to be done, unless a status says.
        if (names.empty() && status.empty() && task.finished) continue;
        candidates.push_back({recordOf(model, task).actname, shown, owner->master_url});
    }
    // The project and status filters have already narrowed the candidates the names are matched
    // against.
    if (!names.empty()) return pickNamed(candidates, names, "task", true, targets, err);
    if (candidates.empty()) {
        err << "tovrik: no task of a project matching '" << mendText(project) << "'"
            << (status.empty() ? "" : " has status '" + mendText(status) + "'") << "\n";
        return false;
    }
    // With no names, every remaining candidate becomes a target.
    targets = std::move(candidates);
    return true;
}

bool resolveProjects(const TaskModel& model, const std::vector<std::string>& names,
                     std::vector<ActionTarget>& targets, std::ostream& err) {
    const auto& projects = model.list->projects;
    bool ok = true;
    for (const std::string& name : names) {
        std::vector<size_t> matches;
        for (size_t i = 0; i < projects.size(); ++i) {
            const std::string& shown = model.project_names[i];
            // A whole name or URL is that project, even when another's holds it.
            if (sameText(shown, name) || sameText(projects[i].master_url, name)) {
                matches = {i};
                break;
            }
            if (containsText(shown, name) || containsText(projects[i].master_url, name))
                matches.push_back(i);
        }
        if (matches.size() == 1) {
            const size_t i = matches.front();
            // The name and project are both the shown name, so outcomes and confirmations print it
            // once, without a parenthesis.
            targets.push_back(
                {model.project_names[i], model.project_names[i], projects[i].master_url});
            continue;
        }
        ok = false;
        err << "tovrik: " << (matches.empty() ? "no" : "more than one") << " project named '"
            << mendText(name) << "'; the projects are:\n";
        // With no match, every project is listed; with several, only those that matched.
        for (size_t i = 0; i < projects.size(); ++i)
            if (matches.empty() || std::count(matches.begin(), matches.end(), i))
                err << "  " << model.project_names[i] << " (" << mendText(projects[i].master_url)
                    << ")\n";
    }
    return ok;
}

bool resolveTransfers(const RpcElement& transfers, const std::vector<std::string>& names,
                      const std::string& project, std::vector<ActionTarget>& targets,
                      std::ostream& err) {
    std::vector<ActionTarget> candidates;
    const RpcElement* list = childOf(transfers, "file_transfers");
    // A reply without file_transfers yields no candidates at all.
    for (const RpcElement& transfer : list ? list->children : std::vector<RpcElement>{}) {
        if (transfer.name != "file_transfer") continue;
        ActionTarget target{childText(transfer, "name"), childText(transfer, "project_name"),
                            childText(transfer, "project_url")};
        // When the client gives no project name, the host of the project URL stands in as the
        // shown project.
        if (target.project.empty()) target.project = std::string(urlHost(target.project_url));
        // A transfer without a file name cannot be addressed by a request, so it is skipped.
        if (target.name.empty()) continue;
        if (containsText(target.project, project) || containsText(target.project_url, project))
            candidates.push_back(std::move(target));
    }
    if (!names.empty()) return pickNamed(candidates, names, "pending transfer", true, targets, err);
    // With no names, all matching transfers are returned, possibly none; the caller handles the
    // empty case.
    targets = std::move(candidates);
    return true;
}

}  // namespace tovrik

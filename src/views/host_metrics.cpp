// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/host_metrics.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/host_words.h"
#include "views/metrics.h"

namespace tovrik {
namespace {

// The projects the query keeps, each label once: two projects of one shown name would give
// the same series twice, so the first one stands for the name.
std::vector<size_t> keptProjects(const TaskModel& model, const TaskQuery& query) {
    std::vector<size_t> kept;
    std::unordered_set<std::string> labels;
    for (size_t i = 0; i < model.project_names.size(); ++i) {
        // An empty project query keeps every project; otherwise the text may appear in either the
        // shown name or the master URL.
        const bool match = query.project.empty() ||
                           containsText(model.project_names[i], query.project) ||
                           containsText(model.list->projects[i].master_url, query.project);
        // insert's second member is false for a name already seen, so with names A, B, A and an
        // empty query the kept indices are 0 and 1.
        if (match && labels.insert(model.project_names[i]).second) kept.push_back(i);
    }
    return kept;
}

// Writes one gauge header and then one sample per kept project. value is a plain function pointer,
// which the captureless lambdas below convert to.
void printProjectFamily(std::ostream& out, const TaskModel& model, const std::vector<size_t>& kept,
                        const char* name, const char* help, double (*value)(const Project&)) {
    printMetricFamily(out, name, "gauge", help);
    for (const size_t i : kept)
        printMetricSample(out, name, {{"project", model.project_names[i]}},
                          value(model.list->projects[i]));
}

void printCredit(std::ostream& out, const TaskModel& model, const std::vector<size_t>& kept) {
    // Pointers to members let the same loop emit user and host credit for both families.
    const struct {
        const char* name;
        const char* help;
        double Project::*user;
        double Project::*host;
    } families[] = {
        {"boinc_project_credit", "Credit granted by each project, as its last reply said.",
         &Project::user_total_credit, &Project::host_total_credit},
        {"boinc_project_credit_average",
         "Recent average credit of each project, as its last reply said.",
         &Project::user_expavg_credit, &Project::host_expavg_credit},
    };
    for (const auto& family : families) {
        printMetricFamily(out, family.name, "gauge", family.help);
        for (const size_t i : kept) {
            const Project& project = model.list->projects[i];
            const std::string& label = model.project_names[i];
            // Each project gets two samples per family, told apart by the holder label.
            printMetricSample(out, family.name, {{"project", label}, {"holder", "user"}},
                              project.*family.user);
            printMetricSample(out, family.name, {{"project", label}, {"holder", "host"}},
                              project.*family.host);
        }
    }
}

void printTransfers(std::ostream& out, const TaskModel& model, const std::vector<size_t>& kept) {
    const WorkunitList& list = *model.list;
    constexpr TransferState kStates[] = {TransferState::kActive, TransferState::kPending,
                                         TransferState::kRetry, TransferState::kSuspended,
                                         TransferState::kFailed};
    printMetricFamily(out, "boinc_transfers", "gauge",
                      "File transfers of each project by direction and state.");
    // Shared across all kept projects, so the age series is per direction only, not per project.
    double oldest[2] = {-1, -1};  // download, upload: the earliest first request pending
    for (const size_t i : kept) {
        // Counts reset per project. Every direction and state pair is printed, zeros included, so
        // each series stays present between scrapes.
        int counts[2][std::size(kStates)] = {};
        for (const Transfer& transfer : list.transfers) {
            if (transfer.project != i) continue;
            const TransferState state =
                transferState(transfer, list.client.network_request, model.now);
            const auto at = std::find(std::begin(kStates), std::end(kStates), state);
            // The state's position in kStates picks the column; the first index is 0 for download
            // and 1 for upload.
            ++counts[transfer.is_upload ? 1 : 0][at - std::begin(kStates)];
            double& first = oldest[transfer.is_upload ? 1 : 0];
            // Failed transfers and those never requested (time not positive) do not count toward
            // the oldest pending age.
            if (state != TransferState::kFailed && transfer.first_request_time > 0 &&
                (first < 0 || transfer.first_request_time < first))
                first = transfer.first_request_time;
        }
        for (int direction = 0; direction < 2; ++direction)
            for (size_t s = 0; s < std::size(kStates); ++s)
                printMetricSample(out, "boinc_transfers",
                                  {{"project", model.project_names[i]},
                                   {"direction", direction ? "upload" : "download"},
                                   {"state", transferStateCode(kStates[s])}},
                                  counts[direction][s]);
    }
    printMetricFamily(out, "boinc_transfer_oldest_pending_age_seconds", "gauge",
                      "Seconds since the oldest transfer still to be done was first asked for; "
                      "0 when there is none.");
    for (int direction = 0; direction < 2; ++direction)
        printMetricSample(out, "boinc_transfer_oldest_pending_age_seconds",
                          {{"direction", direction ? "upload" : "download"}},
                          oldest[direction] < 0
                              ? 0
                              : std::max(0.0, static_cast<double>(model.now) - oldest[direction]));
}

void printDisk(std::ostream& out, const TaskModel& model, const std::vector<size_t>& kept,
               const DiskReport& disk) {
    printMetricFamily(out, "boinc_disk_used_bytes", "gauge",
                      "Bytes each project takes below the data directory (its folder and its "
                      "tasks' slots); project=\"\" is BOINC's own files.");
    // Disk usage is shown only for kept projects; BOINC's own bytes always follow with an empty
    // project label.
    for (const ProjectUsage& usage : disk.usage.projects)
        if (std::find(kept.begin(), kept.end(), usage.project) != kept.end())
            printMetricSample(out, "boinc_disk_used_bytes",
                              {{"project", model.project_names[usage.project]}}, usage.bytes);
    printMetricSample(out, "boinc_disk_used_bytes", {{"project", ""}}, disk.usage.boinc);
    printMetricFamily(out, "boinc_disk_allowed_bytes", "gauge",
                      "Bytes BOINC may use by its disk preferences, what it uses included.");
    // The allowed amount is one unlabelled series.
    printMetricSample(out, "boinc_disk_allowed_bytes", {}, disk.allowed);
}

}  // namespace

void printHostMetrics(std::ostream& out, const TaskModel& model, const TaskQuery& query,
                      const DiskReport* disk) {
    // The same kept list feeds every per-project family, so all of them name the same projects.
    const std::vector<size_t> kept = keptProjects(model, query);
    printCredit(out, model, kept);
    printProjectFamily(out, model, kept, "boinc_project_resource_share",
                       "Resource share of each project.",
                       [](const Project& p) { return p.resource_share; });
    printProjectFamily(out, model, kept, "boinc_project_suspended",
                       "1 when the user suspended the project.",
                       [](const Project& p) { return p.suspended_via_gui ? 1.0 : 0.0; });
    printProjectFamily(out, model, kept, "boinc_project_no_new_tasks",
                       "1 when the project is set to get no new tasks.",
                       [](const Project& p) { return p.dont_request_more_work ? 1.0 : 0.0; });
    printProjectFamily(out, model, kept, "boinc_project_scheduler_failures",
                       "Consecutive failed scheduler requests of each project.",
                       [](const Project& p) { return static_cast<double>(p.nrpc_failures); });
    printProjectFamily(out, model, kept, "boinc_project_last_contact_timestamp_seconds",
                       "When each project's scheduler last answered; 0 for never.",
                       [](const Project& p) { return std::max(0.0, p.last_rpc_time); });
    // The client ignores its deferral when it starts: it holds only while the client runs.
    printMetricFamily(out, "boinc_project_deferred_until_timestamp_seconds", "gauge",
                      "Until when a running client will not contact each project; 0 when it "
                      "may, or when the client is not running.");
    for (const size_t i : kept) {
        // Uses the same rule as deferred_until in the JSON view: running client known and a time
        // still ahead.
        const double until = model.list->projects[i].min_rpc_time;
        printMetricSample(
            out, "boinc_project_deferred_until_timestamp_seconds",
            {{"project", model.project_names[i]}},
            model.client_running == true && until > static_cast<double>(model.now) ? until : 0);
    }
    printTransfers(out, model, kept);
    // The disk families are written only when a report is passed.
    if (disk) printDisk(out, model, kept, *disk);
}

}  // namespace tovrik

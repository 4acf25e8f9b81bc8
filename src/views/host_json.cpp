// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/host_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/host_words.h"
#include "views/host_view.h"
#include "views/project_table.h"

namespace tovrik {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity, so any non-finite value is written as null.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json timeOrNull(double time) {
    // Zero and negative times count as "none recorded" and become null, as do non-finite ones.
    return std::isfinite(time) && time > 0 ? Json(time) : Json(nullptr);
}

Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// Every document begins with these two keys. client_running is null when the model does not know
// whether the client runs.
Json header(const TaskModel& model) {
    Json document;
    document["generated_at"] = model.now;
    document["client_running"] = model.client_running ? Json(*model.client_running) : Json(nullptr);
    return document;
}

void print(std::ostream& out, const Json& document) {
    // Invalid UTF-8 in any string is replaced rather than making dump throw, so one bad name
    // cannot stop the whole document.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::string projectNameOf(const TaskModel& model, uint32_t project) {
    // An index past project_names yields an empty string, which textOrNull turns into null in the
    // transfer records.
    return project < model.project_names.size() ? model.project_names[project] : std::string();
}

}  // namespace

void printProjectsJson(std::ostream& out, const TaskModel& model) {
    const WorkunitList& list = *model.list;
    // tasks[i] is read for each i of list.projects, so tasksByProject has to yield one entry per
    // project in the same order.
    const std::vector<ProjectTasks> tasks = tasksByProject(model);
    const double share_total = totalShare(list);
    Json document = header(model);
    Json projects = Json::array();
    for (size_t i = 0; i < list.projects.size(); ++i) {
        const Project& p = list.projects[i];
        Json by_status = Json::object();
        // Only statuses with a nonzero count get a key; each vector index is cast to TaskStatus to
        // get its code.
        for (size_t s = 0; s < tasks[i].by_status.size(); ++s)
            if (tasks[i].by_status[s] > 0)
                by_status[statusCode(static_cast<TaskStatus>(s))] = tasks[i].by_status[s];
        // Comparing the optional with true is false both when it is empty and when it holds false,
        // so a deferral is reported only for a client known to run and a min_rpc_time still ahead
        // of now.
        const bool deferred =
            model.client_running == true && p.min_rpc_time > static_cast<double>(model.now);
        // Each brace pair becomes a key of an object whose keys keep this listed order.
        projects.push_back({
            {"name", model.project_names[i]},
            {"master_url", p.master_url},
            {"user_name", textOrNull(p.user_name)},
            {"team_name", textOrNull(p.team_name)},
            {"host_id", p.hostid},
            {"user_total_credit", number(p.user_total_credit)},
            {"user_expavg_credit", number(p.user_expavg_credit)},
            {"host_total_credit", number(p.host_total_credit)},
            {"host_expavg_credit", number(p.host_expavg_credit)},
            {"resource_share", number(p.resource_share)},
            {"resource_share_percent", number(sharePercent(p.resource_share, share_total))},
            {"status", projectStatusItems(p, model.client_running, model.now)},
            {"suspended_via_gui", p.suspended_via_gui},
            {"dont_request_more_work", p.dont_request_more_work},
            {"ended", p.ended},
            {"detach_when_done", p.detach_when_done},
            {"scheduler_rpc_in_progress", p.scheduler_rpc_in_progress},
            {"trickle_up_pending", p.trickle_up_pending},
            {"sched_rpc_pending", p.sched_rpc_pending},
            {"sched_rpc_pending_reason",
             p.sched_rpc_pending != 0 ? Json(rpcReasonText(p.sched_rpc_pending)) : Json(nullptr)},
            {"nrpc_failures", p.nrpc_failures},
            {"min_rpc_time", timeOrNull(p.min_rpc_time)},
            {"deferred_until", deferred ? Json(p.min_rpc_time) : Json(nullptr)},
            {"next_rpc_time", timeOrNull(p.next_rpc_time)},
            {"last_rpc_time", timeOrNull(p.last_rpc_time)},
            {"njobs_success", p.njobs_success},
            {"njobs_error", p.njobs_error},
            {"tasks",
             {{"total", tasks[i].total},
              {"running", tasks[i].running},
              {"by_status", std::move(by_status)}}},
        });
    }
    document["projects"] = std::move(projects);
    print(out, document);
}

void printTransfersJson(std::ostream& out, const TaskModel& model) {
    const WorkunitList& list = *model.list;
    Json document = header(model);
    // The network mode is written once for the document, while each transfer's state and text are
    // derived from it and from now.
    document["network_mode"] = runModeName(list.client.network_request);
    Json transfers = Json::array();
    for (const Transfer& t : list.transfers) {
        const double done = transferBytesDone(t);
        const TransferState state = transferState(t, list.client.network_request, model.now);
        transfers.push_back({
            {"project", textOrNull(projectNameOf(model, t.project))},
            {"project_url", t.project < list.projects.size()
                                ? Json(list.projects[t.project].master_url)
                                : Json(nullptr)},
            {"name", t.name},
            {"direction", t.is_upload ? "upload" : "download"},
            {"state", transferStateCode(state)},
            {"status_text", transferStatusText(t, list.client.network_request, model.now)},
            {"active", t.active},
            {"nbytes", number(t.nbytes)},
            {"bytes_done", number(done)},
            {"time_so_far", number(t.time_so_far)},
            {"xfer_speed", number(t.active ? t.xfer_speed : 0)},
            {"num_retries", t.num_retries},
            {"first_request_time", timeOrNull(t.first_request_time)},
            {"next_request_time", timeOrNull(t.next_request_time)},
            {"error_code", t.status < 0 ? Json(t.status) : Json(nullptr)},
            {"error", t.status < 0 ? Json(fileErrorText(t.status)) : Json(nullptr)},
        });
    }
    document["transfers"] = std::move(transfers);
    print(out, document);
}

void printHostJson(std::ostream& out, const TaskModel& model, const DiskReport& disk) {
    const WorkunitList& list = *model.list;
    const HostInfo& h = list.host;
    Json document = header(model);
    Json gpus = Json::array();
    for (const Gpu& gpu : h.gpus)
        gpus.push_back({{"type", gpu.type},
                        {"name", gpu.name},
                        {"count", gpu.count},
                        {"available_ram", number(gpu.available_ram)},
                        {"peak_flops", number(gpu.peak_flops)}});
    // A negative fraction, like a non-finite one, becomes null.
    const auto fraction = [](double value) { return value < 0 ? Json(nullptr) : number(value); };
    document["host"] = {
        {"domain_name", textOrNull(h.domain_name)},
        {"host_cpid", textOrNull(h.host_cpid)},
        {"timezone", h.timezone},
        {"os_name", textOrNull(h.os_name)},
        {"os_version", textOrNull(h.os_version)},
        {"product_name", textOrNull(h.product_name)},
        {"p_ncpus", h.p_ncpus},
        {"p_vendor", textOrNull(h.p_vendor)},
        {"p_model", textOrNull(h.p_model)},
        {"p_fpops", number(h.p_fpops)},
        {"p_iops", number(h.p_iops)},
        {"m_nbytes", number(h.m_nbytes)},
        {"m_swap", number(h.m_swap)},
        {"d_total", number(h.d_total)},
        {"d_free", number(h.d_free)},
        {"gpus", std::move(gpus)},
    };
    document["client"] = {
        {"version", textOrNull(clientVersionText(list.client))},
        {"platform", textOrNull(list.client.platform_name)},
        {"host_venue", textOrNull(list.client.host_venue)},
        {"run_mode",
         {{"cpu", runModeName(list.client.run_request)},
          {"gpu", runModeName(list.client.gpu_run_request)},
          {"network", runModeName(list.client.network_request)}}},
    };
    // uptime comes from uptimeOf: time since the client started while it runs, otherwise the
    // uptime the file last recorded.
    document["time_stats"] = {
        {"on_frac", fraction(h.on_frac)},
        {"connected_frac", fraction(h.connected_frac)},
        {"cpu_and_network_available_frac", fraction(h.cpu_and_network_available_frac)},
        {"active_frac", fraction(h.active_frac)},
        {"gpu_active_frac", fraction(h.gpu_active_frac)},
        {"client_start_time", timeOrNull(h.client_start_time)},
        {"total_start_time", timeOrNull(h.total_start_time)},
        {"uptime", number(uptimeOf(model))},
    };
    Json per_project = Json::array();
    for (const ProjectUsage& usage : disk.usage.projects)
        per_project.push_back({{"name", projectNameOf(model, usage.project)},
                               {"master_url", list.projects[usage.project].master_url},
                               {"bytes", number(usage.bytes)}});
    const DiskPrefs& prefs = disk.prefs.prefs;
    // Disk sizes in bytes, the split of used and free space, the allowed amount and whether every
    // folder could be read, followed by the preference limits and per-project usage.
    document["disk"] = {
        {"total", number(disk.usage.total)},
        {"free", number(disk.usage.free)},
        {"used_by_boinc", number(disk.split.used_by_boinc)},
        {"free_available_to_boinc", number(disk.split.free_for_boinc)},
        {"free_not_available_to_boinc", number(disk.split.free_not_for_boinc)},
        {"used_by_other_programs", number(disk.split.used_by_others)},
        {"allowed", number(disk.allowed)},
        {"boinc_itself", number(disk.usage.boinc)},
        {"complete", disk.usage.complete},
        {"preferences",
         {{"disk_max_used_gb", number(prefs.max_used_gb)},
          {"disk_max_used_pct", number(prefs.max_used_pct)},
          {"disk_min_free_gb", number(prefs.min_free_gb)},
          {"venue", textOrNull(disk.prefs.venue)},
          {"global_prefs_file", disk.prefs.global_file},
          {"override_file", disk.prefs.override_file}}},
        {"projects", std::move(per_project)},
    };
    print(out, document);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's records of what is not a task: the projects' scheduler and credit figures,
// the file transfers, and the machine with what BOINC may use of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {

inline constexpr uint32_t kNoProject = UINT32_MAX;

// String members have initialisers so that a record made from its first members alone is
// complete without a warning.
// A project the client is attached to, with what its last scheduler reply and the client's own
// bookkeeping say of it. Times are Unix seconds, 0 when the file gives none.
struct Project {
    std::string master_url{};
    std::string name{};  // may be empty for a project attached a moment ago
    bool suspended_via_gui = false;
    bool dont_request_more_work = false;  // "no new tasks"

    std::string user_name{};
    std::string team_name{};
    std::string host_venue{};  // the venue the project gives this host
    double user_total_credit = 0;
    double user_expavg_credit = 0;
    double host_total_credit = 0;
    double host_expavg_credit = 0;
    double resource_share = 100;  // the client's own default
    int64_t hostid = 0;
    int32_t nrpc_failures = 0;  // consecutive failed scheduler requests
    int32_t master_fetch_failures = 0;
    int32_t sched_rpc_pending = 0;  // why a scheduler request is pending; 0 when none is
    int32_t njobs_success = 0;
    int32_t njobs_error = 0;
    double min_rpc_time = 0;   // no contact before: only meaningful while the client runs
    double next_rpc_time = 0;  // the project asked to be contacted then
    double last_rpc_time = 0;  // the last successful reply
    double disk_usage = 0;     // the client's last scan, often old
    double disk_share = 0;
    bool ended = false;
    bool detach_when_done = false;
    bool trickle_up_pending = false;
    bool scheduler_rpc_in_progress = false;
    bool master_url_fetch_pending = false;
    bool attached_via_acct_mgr = false;
};

// A file being sent or fetched: a "file" with a "persistent_file_xfer".
struct Transfer {
    uint32_t project = kNoProject;  // the last project written before the file
    std::string name{};
    double nbytes = 0;
    int32_t status = 0;  // negative: the error that ended it
    bool is_upload = false;
    bool active = false;  // a "file_xfer" is running it now
    int32_t num_retries = 0;
    double first_request_time = 0;
    double next_request_time = 0;  // > now: waiting to retry
    double time_so_far = 0;
    double last_bytes_xferred = 0;
    double bytes_xferred = 0;  // of the running transfer
    double xfer_speed = 0;     // bytes a second, of the running transfer
    std::string error_msg{};
};

// A kind of GPU the client found.
struct Gpu {
    std::string type{};  // "NVIDIA", "ATI", "intel_gpu", "apple_gpu" or the generic block's type
    std::string name{};
    int32_t count = 0;
    double available_ram = 0;
    double peak_flops = 0;
};

// The machine as the client described it ("host_info") and its use over time ("time_stats").
struct HostInfo {
    bool present = false;  // the file had a host_info
    int64_t timezone = 0;  // seconds east of UTC
    std::string domain_name{};
    std::string host_cpid{};
    std::string os_name{};
    std::string os_version{};
    std::string product_name{};
    int32_t p_ncpus = 0;
    std::string p_vendor{};
    std::string p_model{};
    double p_fpops = 0;
    double p_iops = 0;
    double m_nbytes = 0;
    double m_swap = 0;
    double d_total = 0;  // at the client's last refresh
    double d_free = 0;
    std::vector<Gpu> gpus{};

    // time_stats: fractions of time, -1 when not given.
    double on_frac = -1;
    double connected_frac = -1;
    double cpu_and_network_available_frac = -1;
    double active_frac = -1;
    double gpu_active_frac = -1;
    double client_start_time = 0;
    double total_start_time = 0;
    double previous_uptime = 0;  // this session's uptime when the file was written
    double last_update = 0;
};

}  // namespace tovrik

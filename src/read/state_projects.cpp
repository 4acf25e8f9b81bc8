// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's project records: name and account, credit, and the scheduler's bookkeeping.

#include <string>

#include "core/numbers.h"
#include "read/state_reading.h"

namespace tovrik::state {

// Handles the children of a project element at depth 2. The record starts cleared in startElement,
// so each flag is false unless its element appears. Flags are set when the element opens, and
// whatever text they hold is ignored.
void projectChild(Reading& reading, Name name) {
    Project& project = reading.project;
    // The client writes its flags as empty elements: being there is what counts.
    switch (name) {
        case Name::kSuspendedViaGui:
            project.suspended_via_gui = true;
            return;
        case Name::kDontRequestMoreWork:
            project.dont_request_more_work = true;
            return;
        case Name::kEnded:
            project.ended = true;
            return;
        case Name::kDetachWhenDone:
            project.detach_when_done = true;
            return;
        case Name::kTrickleUpPending:
            project.trickle_up_pending = true;
            return;
        case Name::kSchedulerRpcInProgress:
            project.scheduler_rpc_in_progress = true;
            return;
        case Name::kMasterUrlFetchPending:
            project.master_url_fetch_pending = true;
            return;
        case Name::kAttachedViaAcctMgr:
            project.attached_via_acct_mgr = true;
            return;
        // Value fields capture their text until the element closes. endField then sends it,
        // through top being kProject, to projectField.
        case Name::kMasterUrl:
        case Name::kProjectName:
        case Name::kUserName:
        case Name::kTeamName:
        case Name::kHostVenue:
        case Name::kUserTotalCredit:
        case Name::kUserExpavgCredit:
        case Name::kHostTotalCredit:
        case Name::kHostExpavgCredit:
        case Name::kResourceShare:
        case Name::kHostid:
        case Name::kNrpcFailures:
        case Name::kMasterFetchFailures:
        case Name::kSchedRpcPending:
        case Name::kNjobsSuccess:
        case Name::kNjobsError:
        case Name::kMinRpcTime:
        case Name::kNextRpcTime:
        case Name::kLastRpcTime:
        case Name::kDiskUsage:
        case Name::kDiskShare:
            // Unknown children, including names that map to kOther, are skipped along with their
            // text.
            return reading.beginField(name);
        default:
            return;
    }
}

// Stores the captured text of a field begun in projectChild. Strings are kept as read and numbers
// are parsed from the text's start; a repeated element overwrites the earlier value. The project
// joins list.projects only when its element closes, in endTop, so a project cut off by the end of
// the file is never added.
void projectField(Reading& reading, Name name, const std::string& text) {
    Project& project = reading.project;
    switch (name) {
        case Name::kMasterUrl:
            project.master_url = text;
            return;
        case Name::kProjectName:
            project.name = text;
            return;
        case Name::kUserName:
            project.user_name = text;
            return;
        case Name::kTeamName:
            project.team_name = text;
            return;
        case Name::kHostVenue:
            project.host_venue = text;
            return;
        case Name::kUserTotalCredit:
            project.user_total_credit = leadingDouble(text);
            return;
        case Name::kUserExpavgCredit:
            project.user_expavg_credit = leadingDouble(text);
            return;
        case Name::kHostTotalCredit:
            project.host_total_credit = leadingDouble(text);
            return;
        case Name::kHostExpavgCredit:
            project.host_expavg_credit = leadingDouble(text);
            return;
        case Name::kResourceShare:
            project.resource_share = leadingDouble(text);
            return;
        case Name::kHostid:
            project.hostid = leadingInteger(text);
            return;
        case Name::kNrpcFailures:
            project.nrpc_failures = leadingInt32(text);
            return;
        case Name::kMasterFetchFailures:
            project.master_fetch_failures = leadingInt32(text);
            return;
        case Name::kSchedRpcPending:
            project.sched_rpc_pending = leadingInt32(text);
            return;
        case Name::kNjobsSuccess:
            project.njobs_success = leadingInt32(text);
            return;
        case Name::kNjobsError:
            project.njobs_error = leadingInt32(text);
            return;
        case Name::kMinRpcTime:
            project.min_rpc_time = leadingDouble(text);
            return;
        case Name::kNextRpcTime:
            project.next_rpc_time = leadingDouble(text);
            return;
        case Name::kLastRpcTime:
            project.last_rpc_time = leadingDouble(text);
            return;
        case Name::kDiskUsage:
            project.disk_usage = leadingDouble(text);
            return;
        case Name::kDiskShare:
            project.disk_share = leadingDouble(text);
            return;
        default:
            return;
    }
}

}  // namespace tovrik::state

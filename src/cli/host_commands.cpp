// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/host_commands.h"

#include <unistd.h>

#include <ostream>

#include "core/task.h"
#include "core/timefmt.h"
#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/disk_usage.h"
#include "views/host_json.h"
#include "views/host_view.h"
#include "views/project_table.h"
#include "views/terminal.h"
#include "views/transfer_table.h"

namespace tovrik {

// True when any of the three views is asked for; runHostView then shows only one of them, even
// when several are given.
bool wantsHostView(const Options& options) {
    return options.opt_projects == 1 || options.opt_transfers == 1 || options.opt_host == 1;
}

int runHostView(const Options& options, const DataPaths& paths, std::ostream& out,
                std::ostream& err) {
    const bool json = options.opt_json == 1;
    // The step captures the options, paths and streams by reference; readAndShow runs it inside
    // this call, so they are still alive when it runs.
    const ShowStep step = [&](WorkunitList& list) {
        // The model is built from the reading that readAndShow hands in, together with whether the
        // client runs now.
        const TaskModel model = buildTaskModel(list, clientRunning(paths.directory), currentTime());
        const TerminalTraits traits = terminalTraits(STDOUT_FILENO);
        // One view a run: the first asked for of projects, transfers, host.
        if (options.opt_projects == 1) {
            if (json)
                printProjectsJson(out, model);
            else
                printProjectTable(out, model, options.opt_summary == 1, traits);
        } else if (options.opt_transfers == 1) {
            if (json)
                printTransfersJson(out, model);
            else
                printTransferTable(out, model, options.opt_summary == 1, traits);
        } else {
            // The disk is walked only here, where its figures are shown.
            const DiskReport disk = measureDiskReport(paths.directory, list, err);
            if (json)
                printHostJson(out, model, disk);
            else
                printHostView(out, model, disk);
        }
        out.flush();
        return ShowResult::kDone;
    };
    // With --json, readAndShow's own texts go to err, so out holds only the document. The order of
    // the branches decides the view, e.g. --transfers --host shows the transfers.
    return readAndShow(paths, step, json ? err : out, err);
}

}  // namespace tovrik

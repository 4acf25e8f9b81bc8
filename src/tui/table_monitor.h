// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor (-w -t): every task of the host on one row of a full-screen table, with
// scrolling, sorting and filtering, brought up to date every few seconds.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "core/task_query.h"
#include "read/datadir.h"

namespace tovrik {

// Reads the state file, then shows the tasks the query keeps until q or a signal. Each pass,
// every interval seconds, reads the slot files of the tasks the client runs again, and the
// state file only when it has changed. Returns the exit status: 0 after q, 1 when the state
// file could not be read (the reason on err) or there is no terminal, 130 after Ctrl-C.
// Where the action keys reach the client: the port (empty: the default, or the data
// directory's socket) and the password file (empty: the data directory's gui_rpc_auth.cfg).
struct MonitorConnection {
    std::optional<int> port;
    std::string password_file;
};

int runTableMonitor(const TaskQuery& query, int interval, const DataPaths& paths,
                    const MonitorConnection& connection, std::ostream& out, std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor (-w -t): every task of the host on one row of a full-screen table, with
// scrolling, sorting and filtering, brought up to date every few seconds.
#pragma once

#include <iosfwd>

#include "core/task_query.h"
#include "read/datadir.h"

namespace tovrik {

// Reads the state file, then shows the tasks the query keeps until q or a signal. Each pass,
// every interval seconds, reads the slot files of the tasks the client runs again, and the
// state file only when it has changed. Returns the exit status: 0 after q, 1 when the state
// file could not be read (the reason on err) or there is no terminal, 130 after Ctrl-C.
int runTableMonitor(const TaskQuery& query, int interval, const DataPaths& paths, std::ostream& out,
                    std::ostream& err);

}  // namespace tovrik

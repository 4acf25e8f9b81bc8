// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --history: the job logs' figures of the last days, as text or JSON.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "cli/options.h"
#include "read/datadir.h"
#include "views/chart.h"
#include "views/terminal.h"

namespace tovrik {

// The whole of --history, with or without --json: project names from the state file, or when
// it cannot be read file names only (said on err); the view on out. Returns the exit status.
// The chart of --history and --credit: --chart-height rows, block characters on a UTF-8 locale,
// the terminal's width (piped: COLUMNS, else 80).
ChartStyle historyChartStyle(const Options& options, const TerminalTraits& terminal);

int runHistory(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
               const TerminalTraits& terminal, int64_t now);

}  // namespace tovrik

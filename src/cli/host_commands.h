// SPDX-License-Identifier: GPL-3.0-or-later
// --projects, --transfers and --host: one reading of the data directory, shown as a table or,
// with --json, as a document.
#pragma once

#include <iosfwd>

#include "cli/options.h"
#include "read/datadir.h"

namespace tovrik {

// Whether the options ask for one of these views.
bool wantsHostView(const Options& options);
// Shows the view the options ask for; returns the exit status, as readAndShow does.
int runHostView(const Options& options, const DataPaths& paths, std::ostream& out,
                std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The live monitor: a full-screen display of the workunits in progress.
#pragma once

#include <iosfwd>

#include "read/cycle.h"
#include "read/datadir.h"

namespace tovrik {

// The cycle's show step for -w: shows each freshly read list until it is time to read the
// state file again, the user quits, or a signal ends the program.
ShowStep monitorStep(const DataPaths& paths, std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The program: options, data directory, then the report or the monitor.
#pragma once

#include <iosfwd>

namespace tovrik {

// Runs tovrik as its command line asks and returns the exit status.
int runTovrik(int argc, char* argv[], std::ostream& out, std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --metrics: one reading of the data directory as metrics for Prometheus, printed or
// written whole to the file of --output.
#pragma once

#include <iosfwd>

#include "cli/options.h"

namespace tovrik {

// Reads the data directory once and prints the metrics to out, or with --output replaces that
// file with them. When no data directory is found or its state file cannot be read, the
// metrics say so (tovrik_read_success 0) all the same, the reason goes to err, and the exit
// status is 1; it is 1 too when the file cannot be written (one message on err, the file left
// as it was). Standard output carries nothing but the metrics.
int runMetrics(const Options& options, const char* program, std::ostream& out, std::ostream& err);

}  // namespace tovrik

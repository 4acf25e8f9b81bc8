// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --doctor: what is wrong with the host, with the evidence and the fix; its exit status
// follows the monitoring plugins' convention.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/findings.h"
#include "read/datadir.h"

namespace tovrik {

// Exit status when the data directory could not be read.
inline constexpr int kDoctorUnreadable = 3;

// Prints the findings as text or, with --json, as a document; returns the exit status: 0
// none, 1 warnings only, 2 a problem, 3 no data directory or no state file to read.
int runDoctor(const Options& options, const std::optional<std::string>& directory,
              std::ostream& out, std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --log: the client's event log from its file or from the systemd journal.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/options.h"
#include "views/terminal.h"

namespace tovrik {

// directory is the data directory when one was found. Returns the exit status.
int runLog(const Options& options, const std::optional<std::string>& directory, std::ostream& out,
           std::ostream& err, const TerminalTraits& terminal, int64_t now);

}  // namespace tovrik

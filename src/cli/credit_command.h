// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --credit and tovrik --notices: what the client keeps of its projects' credit and news.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "cli/options.h"
#include "read/datadir.h"
#include "views/terminal.h"

namespace tovrik {

int runCredit(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
              const TerminalTraits& terminal, int64_t now);

int runNotices(const Options& options, const DataPaths& paths, std::ostream& out, std::ostream& err,
               const TerminalTraits& terminal);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The event log's messages as --log prints them: as text, like the file but with an ISO date,
// or one JSON object a line.
#pragma once

#include <iosfwd>

#include "core/log_message.h"
#include "core/time_spec.h"

namespace tovrik {

// "2026-12-13 14:05:30 [project] text" in local time, "[---]" for no project, then the
// continuation lines as they are; with colour, a message of an error or failure in red.
// The cache keeps the local calendar's answer for an hour of messages.
void printLogMessage(std::ostream& out, const LogMessage& message, bool colour,
                     LocalTextCache& times);

// {"time": "2026-12-13T14:05:30+01:00", "unix": 1797167130, "project": "..." or null,
//  "text": "..."} on one line; time and unix are null for lines before the first timed one.
void printLogJson(std::ostream& out, const LogMessage& message);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// What the monitor's Log tab holds of the client's event log: its last messages, read once from
// the end, then what was appended since, at each pass; from stdoutdae.txt, or from the systemd
// journal when the file is missing or older than the journal's last entry of the client.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/log_message.h"
#include "read/event_log.h"
#include "read/journal_log.h"

namespace tovrik {

// The messages the tab keeps: a screen of history many times over, and no more.
inline constexpr size_t kLogTabMessages = 5000;

struct LogTabData {
    bool started = false;
    std::deque<LogMessage> messages;
    std::optional<LogFollower> file;
    std::optional<JournalReader> journal;
    std::string problem;  // why there is nothing to show
};

// The first call reads the last messages; every later one what the log gained since.
void updateLog(LogTabData& data, const std::string& directory);

// The messages whose project or text holds text (letters of either case alike), as --log prints
// them: a line each, continuation lines below.
std::vector<std::string> logLines(const LogTabData& data, const std::string& text);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The event log the client writes with --redirectio: stdoutdae.old (the log before the last
// rotation, which happens only at a client start) then stdoutdae.txt. Read from the end when
// only the last messages are wanted, so that the cost does not grow with the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/log_message.h"
#include "read/files.h"
#include "read/log_lines.h"

namespace tovrik {

// stdoutdae.old and stdoutdae.txt of a data directory, those that are regular files, oldest
// first.
std::vector<std::string> eventLogFiles(const std::string& directory);

// Where a reading ended: the last file, its identity and the bytes read of it, for a follow.
struct LogEnd {
    std::string path;
    uint64_t device = 0, inode = 0;
    uint64_t offset = 0;
};

// Visits the last `count` messages the filter keeps (every one when count is 0), oldest
// first. Files that cannot be opened are passed over. Returns where the reading ended.
LogEnd readLogFiles(const std::vector<std::string>& paths, const LogFilter& filter, uint64_t count,
                    const LogVisitor& visit);

// Follows stdoutdae.txt: each pass prints what was appended since the last. When the file is
// replaced or starts again shorter (the client's rotation at its start, or a truncation), the
// reading goes on from its start.
struct LogFollower {
    LogFollower(std::string file, const LogFilter& filter, const LogEnd& end);
    std::string path;
    Fd fd{-1};
    uint64_t device = 0, inode = 0;
    MessageBuilder builder;
    LineSplitter lines;
};
// One pass; a message still open when nothing new came is handed on (the client writes a
// message with its continuation lines at once).
void followLogFile(LogFollower& follower, const LogVisitor& visit);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The event log in the systemd journal, where Debian's service sends the client's output: the
// entries of one unit, each line read as a line of stdoutdae.txt but timed by the entry itself.
#pragma once

#include <systemd/sd-journal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log_message.h"
#include "read/log_lines.h"

namespace tovrik {

// Which journal: the system's, a directory of journal files, or the files given.
struct JournalChoice {
    std::string unit = "boinc-client.service";  // a name without a dot gets ".service"
    std::string directory;
    std::vector<std::string> files;
};

struct JournalClose {
    void operator()(sd_journal* journal) const { sd_journal_close(journal); }
};

struct JournalReader {
    explicit JournalReader(const LogFilter& filter) : builder(filter) {}
    std::unique_ptr<sd_journal, JournalClose> journal;
    MessageBuilder builder;
    uint64_t entries = 0;  // entries of the unit read
    std::string problem;   // a reading that stopped on damage, said once
};

// Opens the journal with a match on the unit; false with a one-line reason when it cannot.
bool openJournal(JournalReader& reader, const JournalChoice& choice, std::string& error);

// Visits the last `count` messages the filter keeps (every one when 0), oldest first, and
// leaves the reader at the journal's end for a follow.
void readJournal(JournalReader& reader, uint64_t count, const LogVisitor& visit);

// Waits up to wait_usec for entries added after the last reading (rotation included, as the
// journal library follows it) and visits the messages they complete.
void followJournal(JournalReader& reader, uint64_t wait_usec, const LogVisitor& visit);

// The time of the unit's last entry in the journal, for choosing between file and journal.
std::optional<int64_t> lastJournalTime(const JournalChoice& choice);

// Whether the event log files are at least as new as the unit's last entry in the journal (or
// the journal holds none): then the file is the log to read.
bool logFileIsCurrent(const std::vector<std::string>& files, const JournalChoice& choice);
// When the reader saw nothing: whether the user may lack the right to read the system journal
// (not root, in neither systemd-journal nor adm).
bool mayLackJournalAccess();

}  // namespace tovrik

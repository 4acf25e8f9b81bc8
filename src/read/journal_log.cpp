// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/journal_log.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace tovrik {
namespace {

// The most of an entry's MESSAGE that is read: the client's lines are at most some 1 KiB.
constexpr size_t kDataThreshold = kMaxLogLine + 16;

// A unit named without any dot, such as "boinc-client", is matched as "boinc-client.service". A
// name with a dot, such as "x.socket", is used as it stands.
std::string unitName(const std::string& unit) {
    return unit.find('.') == std::string::npos ? unit + ".service" : unit;
}

// The entry's MESSAGE without "MESSAGE=", and its time; false when it has none.
bool entryMessage(sd_journal* journal, std::string_view& message, int64_t& time) {
    const void* data = nullptr;
    size_t length = 0;
    // sd_journal_get_data hands back "FIELD=value" with the field name included, so the prefix is
    // checked and removed below. The threshold set in openJournal caps how much of a long MESSAGE
    // comes back.
    if (sd_journal_get_data(journal, "MESSAGE", &data, &length) < 0) return false;
    message = std::string_view(static_cast<const char*>(data), length);
    constexpr std::string_view kField = "MESSAGE=";
    if (message.substr(0, kField.size()) != kField) return false;
    message.remove_prefix(kField.size());
    uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(journal, &usec) < 0) return false;
    // Microseconds since the epoch are floored to whole seconds: 1700000000999999 gives
    // 1700000000.
    time = static_cast<int64_t>(usec / 1000000);
    return true;
}

// The lines of a message, which may hold line feeds; each kept to kMaxLogLine.
template <typename Visit>
void eachLine(std::string_view message, bool reversed, Visit&& visit) {
    // One trailing line feed is dropped, so "a\n" gives the single line "a". An empty message
    // still gives one empty line, since the loop always pushes once before it can break.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    // The lines are gathered first so that the reversed walk can hand them newest first, matching
    // a journal read backwards.
    std::vector<std::string_view> lines;
    for (;;) {
        const size_t feed = message.find('\n');
        lines.push_back(message.substr(0, feed));
        if (feed == std::string_view::npos) break;
        message.remove_prefix(feed + 1);
    }
    const auto give = [&visit](std::string_view line) {
        // A cut line keeps its first kMaxLogLine bytes; the flag lets the builders add the
        // ellipsis.
        const bool cut = line.size() > kMaxLogLine;
        visit(cut ? line.substr(0, kMaxLogLine) : line, cut);
    };
    if (reversed)
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) give(*line);
    else
        for (const std::string_view line : lines) give(line);
}

// Only the first damage is recorded. The journal calls return a negated errno, hence the minus for
// strerror.
void noteDamage(JournalReader& reader, int code) {
    if (reader.problem.empty())
        reader.problem = std::string("the journal could not be read to its end: ") +
                         std::strerror(-code) + "; the entries before are shown";
}

// Reads forward from the reader's position to the end.
void readOn(JournalReader& reader, const LogVisitor& visit) {
    sd_journal* journal = reader.journal.get();
    for (;;) {
        // sd_journal_next gives 1 for a step, 0 at the end and a negative error. An error is noted
        // and ends the reading, keeping what was already visited.
        const int moved = sd_journal_next(journal);
        if (moved < 0) noteDamage(reader, moved);
        if (moved <= 0) break;
        std::string_view message;
        int64_t time = 0;
        // An entry without a readable MESSAGE or time is passed over and not counted in entries.
        if (!entryMessage(journal, message, time)) continue;
        ++reader.entries;
        eachLine(message, false, [&](std::string_view line, bool cut) {
            // The entry's own time goes in as the stamp, so it replaces the local time written in
            // the line's header.
            addLogLine(reader.builder, line, cut, time, visit);
        });
    }
}

}  // namespace

// Given files win over a directory, which wins over the local journal. The array for
// sd_journal_open_files must end in a null pointer.
bool openJournal(JournalReader& reader, const JournalChoice& choice, std::string& error) {
    sd_journal* journal = nullptr;
    int result = 0;
    if (!choice.files.empty()) {
        std::vector<const char*> paths;
        for (const std::string& file : choice.files) paths.push_back(file.c_str());
        paths.push_back(nullptr);
        result = sd_journal_open_files(&journal, paths.data(), 0);
    } else if (!choice.directory.empty()) {
        result = sd_journal_open_directory(&journal, choice.directory.c_str(), 0);
    } else {
        result = sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY);
    }
    if (result < 0) {
        error = std::string("the journal cannot be opened: ") + std::strerror(-result);
        if (result == -EACCES || result == -EPERM)
            error += " (members of the group systemd-journal or adm may read it)";
        return false;
    }
    // The reader owns the journal from here on, so its deleter closes it on every later return,
    // the failed match included.
    reader.journal.reset(journal);
    sd_journal_set_data_threshold(journal, kDataThreshold);
    const std::string match = "_SYSTEMD_UNIT=" + unitName(choice.unit);
    // The match confines every later step, backward and forward, to the unit's entries.
    if (sd_journal_add_match(journal, match.data(), match.size()) < 0) {
        error = "the journal cannot be searched for " + unitName(choice.unit);
        return false;
    }
    return true;
}

void readJournal(JournalReader& reader, uint64_t count, const LogVisitor& visit) {
    sd_journal* journal = reader.journal.get();
    bool found = false;
    if (count > 0) {
        // A separate ReverseBuilder walks back from the tail counting the messages the filter
        // keeps. The forward builder then reads from the position where the count was reached, so
        // the shown messages are built again in file order.
        ReverseBuilder builder(reader.builder.filter);
        LogMessage message;
        uint64_t kept = 0;
        sd_journal_seek_tail(journal);
        for (;;) {
            // An error while walking back just ends the search; with fewer than count messages
            // found, the reading starts at the head.
            const int moved = sd_journal_previous(journal);
            if (moved <= 0) break;
            std::string_view text;
            int64_t time = 0;
            if (!entryMessage(journal, text, time)) continue;
            eachLine(text, true, [&](std::string_view line, bool cut) {
                // A header closes a message in the reverse reading, so the count-th kept header
                // marks the oldest message to show. For example, with count 2 and kept headers met
                // in entries E9 and then E7, found is set at E7. The rest of that entry's lines
                // are no longer counted, and the loop leaves after it.
                if (!found && addLogLineReversed(builder, line, cut, time, message) &&
                    ++kept == count)
                    found = true;
            });
            if (found) break;
        }
        // On the entry that starts the first message shown: one step back, so that the
        // reading forward starts with it.
        if (found && sd_journal_previous(journal) <= 0) sd_journal_seek_head(journal);
    }
    // A count of 0, or too few kept messages, means everything is read from the head.
    if (!found) sd_journal_seek_head(journal);
    readOn(reader, visit);
    // The last message has no later header to close it, so it is handed on here.
    finishLogMessage(reader.builder, visit);
}

void followJournal(JournalReader& reader, uint64_t wait_usec, const LogVisitor& visit) {
    const int woke = sd_journal_wait(reader.journal.get(), wait_usec);
    // SD_JOURNAL_NOP means the wait passed with nothing new. The message being gathered is then
    // closed, since otherwise only a following header would close it. Any other result, an error
    // included, reads on from the reader's position.
    if (woke == SD_JOURNAL_NOP) {
        finishLogMessage(reader.builder, visit);
        return;
    }
    readOn(reader, visit);
}

std::optional<int64_t> lastJournalTime(const JournalChoice& choice) {
    // A reader of its own with a default filter leaves any reader in use untouched; its journal
    // closes when the function returns.
    JournalReader reader{LogFilter{}};
    std::string error;
    if (!openJournal(reader, choice, error)) return std::nullopt;
    sd_journal* journal = reader.journal.get();
    sd_journal_seek_tail(journal);
    // One step back from the tail lands on the unit's last entry. No step means the unit has no
    // entries or the step failed.
    if (sd_journal_previous(journal) <= 0) return std::nullopt;
    uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(journal, &usec) < 0) return std::nullopt;
    return static_cast<int64_t>(usec / 1000000);
}

bool mayLackJournalAccess() {
    if (geteuid() == 0) return false;
    gid_t groups[256];
    // getgroups gives -1 on failure or when there are more than 256 groups. The loop then checks
    // only the effective group.
    const int count = getgroups(256, groups);
    // Each group that exists on the system is compared by gid with the effective group and the
    // supplementary groups. A group missing from the system is skipped.
    for (const char* name : {"systemd-journal", "adm"}) {
        const struct group* entry = getgrnam(name);
        if (!entry) continue;
        if (getegid() == entry->gr_gid) return false;
        for (int i = 0; i < count; ++i)
            if (groups[i] == entry->gr_gid) return false;
    }
    return true;
}

namespace {

// Gives the latest modification time, in whole seconds, of the paths that can be stat'ed, or
// nothing when none can.
std::optional<int64_t> newestChange(const std::vector<std::string>& paths) {
    std::optional<int64_t> newest;
    for (const std::string& path : paths) {
        struct stat status {};
        if (stat(path.c_str(), &status) == 0)
            newest = std::max(newest.value_or(INT64_MIN), static_cast<int64_t>(status.st_mtime));
    }
    return newest;
}

}  // namespace

bool logFileIsCurrent(const std::vector<std::string>& files, const JournalChoice& choice) {
    const auto journal = lastJournalTime(choice);
    // With no journal time, the file counts as current. Files that cannot be stat'ed compare as
    // INT64_MIN, so the journal is chosen. Equal seconds favour the file: an mtime of 1000 against
    // a last entry at 1000 gives true.
    if (!journal) return true;
    return newestChange(files).value_or(INT64_MIN) >= *journal;
}

}  // namespace tovrik

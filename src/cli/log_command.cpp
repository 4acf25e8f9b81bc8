// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/log_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "core/time_spec.h"
#include "read/event_log.h"
#include "read/journal_log.h"
#include "views/log_view.h"

namespace tovrik {
namespace {

// Half a second, in the microseconds that usleep takes.
constexpr useconds_t kFollowPause = 500000;  // between passes over the file
// Passed to followJournal on each turn of the follow loop.
constexpr uint64_t kJournalWait = 1000000;   // the longest wait for the journal, microseconds

// Where the messages come from: the data directory's event log file or the systemd journal.
enum class Source { kFile, kJournal };

// The file when it exists and is as new as the journal's last entry of the unit; else the
// journal. Copied journal files given on the command line are always read.
Source chooseSource(const Options& options, const JournalChoice& choice,
                    const std::vector<std::string>& files) {
    // Copied journal files or a journal directory win over every --log-source, even "file".
    if (!options.journal_dir.empty() || !options.journal_files.empty()) return Source::kJournal;
    if (options.log_source == "file") return Source::kFile;
    if (options.log_source == "journal") return Source::kJournal;
    // With auto, the file is read only when at least one event log file exists and
    // logFileIsCurrent accepts it, so a host without a data directory always gets the journal.
    return !files.empty() && logFileIsCurrent(files, choice) ? Source::kFile : Source::kJournal;
}

}  // namespace

// Returns 2 for a time that does not parse, and 1 when no source can be read or out fails while
// following. The count is --lines (0 for "all"), else the terminal height minus one (40 rows give
// 39), else 50.
int runLog(const Options& options, const std::optional<std::string>& directory, std::ostream& out,
           std::ostream& err, const TerminalTraits& terminal, int64_t now) {
    LogFilter filter;
    filter.project = options.project_filter;
    filter.keep_general = options.opt_general == 1;
    filter.grep = options.grep;
    // Each option's text is paired with the bound it fills, so --since and --until share one
    // parser and one error message; an empty text leaves its bound unset.
    for (const auto& [text, bound] :
         {std::pair{&options.since, &filter.since}, std::pair{&options.until, &filter.until}}) {
        if (text->empty()) continue;
        *bound = parseTimeSpec(*text, now);
        if (!*bound) {
            err << "tovrik: '" << *text
                << "' is no time: give a date (2026-12-13), a date and time (2026-12-13 14:05), a "
                   "time (14:05) or a span ago (90s, 45m, 2h, 3d, 1w)\n";
            // Status 2 is the same as for an option value that parseOptions refuses.
            return 2;
        }
    }
    // One screen on a terminal (a line for the prompt), 50 when piped.
    const uint64_t count = options.lines                             ? *options.lines
                           : terminal.height && *terminal.height > 1 ? *terminal.height - 1
                                                                     : 50;
    const bool json = options.opt_json == 1;
    // The cache is shared by every call of print for the whole run, follow loop included; print
    // captures it by reference.
    LocalTextCache times;
    const LogVisitor print = [&out, &terminal, &times, json](const LogMessage& message) {
        if (json)
            printLogJson(out, message);
        else
            printLogMessage(out, message, terminal.colour, times);
    };
    JournalChoice choice;
    choice.unit = options.unit;
    choice.directory = options.journal_dir;
    choice.files = options.journal_files;
    // Without a data directory there are no files, so chooseSource falls back to the journal
    // unless --log-source file was given.
    const std::vector<std::string> files =
        directory ? eventLogFiles(*directory) : std::vector<std::string>{};
    if (chooseSource(options, choice, files) == Source::kFile) {
        if (files.empty()) {
            err << "tovrik: no event log in "
                << (directory ? *directory : std::string("any data directory"))
                << ": the client writes stdoutdae.txt only when started with --redirectio; "
                   "Debian's "
                   "service logs to the journal (--log-source journal)\n";
            return 1;
        }
        const LogEnd end = readLogFiles(files, filter, count, print);
        out.flush();
        if (options.opt_follow != 1) return 0;
        // Dereferencing directory is sound here: files is non-empty only when directory was set.
        // The follower starts at the end readLogFiles reached, so no message is printed twice.
        LogFollower follower(*directory + "/stdoutdae.txt", filter, end);
        for (;;) {
            usleep(kFollowPause);
            followLogFile(follower, print);
            out.flush();
            // The loop ends only when writing fails, for example when a pipe reader has gone away,
            // and then returns 1.
            if (!out) return 1;
        }
    }
    JournalReader reader(filter);
    std::string error;
    if (!openJournal(reader, choice, error)) {
        err << "tovrik: " << error << "\n";
        return 1;
    }
    readJournal(reader, count, print);
    out.flush();
    if (!reader.problem.empty()) err << "tovrik: " << reader.problem << "\n";
    // An empty result is explained only when the system journal was read; copied journal files say
    // nothing about this user's access.
    if (reader.entries == 0 && choice.directory.empty() && choice.files.empty()) {
        err << "tovrik: the journal holds no entry of " << options.unit;
        if (mayLackJournalAccess())
            err << " that this user may read: members of the group systemd-journal or adm can";
        err << "\n";
    }
    if (options.opt_follow != 1) return 0;
    // Each pass waits up to kJournalWait for new entries before flushing and checking out.
    for (;;) {
        followJournal(reader, kJournalWait, print);
        out.flush();
        if (!out) return 1;
    }
}

}  // namespace tovrik

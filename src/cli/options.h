// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: options, and the help, usage and version texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_query.h"

namespace tovrik {

constexpr float APP_VERSION = 2.02f;

// What the command line asked for. Flags are 0 or 1.
struct Options {
    int opt_version = 0;
    int opt_help = 0;
    int opt_progress = 0;
    int opt_summary = 0;
    int opt_window = 0;
    int opt_json = 0;
    int opt_table = 0;
    int opt_metrics = 0;
    int opt_history = 0;
    int opt_projects = 0;         // --projects
    int opt_transfers = 0;        // --transfers
    int opt_host = 0;             // --host
    int opt_doctor = 0;           // --doctor
    int rejected = 0;             // an option the parser refused (its diagnostic is on stderr)
    std::string indir;            // the data directory given with -d; empty when none
    std::optional<SortKey> sort;  // --sort
    std::string project_filter;   // --project: part of a project's name or URL
    int interval = 2;             // --interval: seconds between passes of the table monitor
    std::string output;           // --output: the file --metrics replaces
    int days = 7;                 // --days: how far back --history looks
    // The actions on the client (see actions.h): the operands, and the options only they use.
    std::vector<std::string> operands;  // what follows the options, in order
    std::optional<int> port;            // --port: the client's GUI RPC port
    std::string password_file;          // --password-file
    int opt_yes = 0;                    // --yes: no question before an action
    std::string status_filter;          // --status: tasks of this status only
    std::optional<int> duration;        // --for: seconds a run mode lasts
    bool days_given = false;            // --days was given (--credit looks back 30 days otherwise)
    // The event log, credit and notices.
    int opt_log = 0;
    int opt_credit = 0;
    int opt_notices = 0;
    int opt_follow = 0;
    int opt_general = 0;              // --general: with --project, also messages of no project
    std::optional<uint64_t> lines;    // -n: messages --log shows; 0 for all
    std::string since, until;         // --since, --until, as given (read against the clock)
    std::string grep;                 // --grep
    std::string log_source = "auto";  // --log-source: auto, file or journal
    std::string unit = "boinc-client.service";  // --unit
    std::string journal_dir;                    // --journal-dir
    std::vector<std::string> journal_files;     // --journal-file, each
    int height = 8;                             // --chart-height: rows of a chart
};

// Reads every option first; the operands are kept in order for the actions. The parser writes its
// own diagnostics for refused options to stderr, as does the check of the values of --sort,
// --interval and --days.
Options parseOptions(int argc, char* argv[]);

// The longest --for: thirty days, in seconds.
inline constexpr int kLongestDuration = 30 * 86400;
// A --for value in seconds ("90", "30m", "1h30m", "2d"), or empty when it is none or too long.
std::optional<int> parseDuration(std::string_view text);

void cmd_help(std::ostream& out);
void cmd_usage(std::ostream& out, const char* program);
void printVersion(std::ostream& out);

}  // namespace tovrik

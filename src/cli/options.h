// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: options, and the help, usage and version texts.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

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
    int rejected = 0;             // an option the parser refused (its diagnostic is on stderr)
    std::string indir;            // the data directory given with -d; empty when none
    std::optional<SortKey> sort;  // --sort
    std::string project_filter;   // --project: part of a project's name or URL
    int interval = 2;             // --interval: seconds between passes of the table monitor
    std::string output;           // --output: the file --metrics replaces
    int days = 7;                 // --days: how far back --history looks
};

// Reads every option first; operands are ignored. The parser writes its own diagnostics for
// refused options to stderr, as does the check of the values of --sort, --interval and --days.
Options parseOptions(int argc, char* argv[]);

void cmd_help(std::ostream& out);
void cmd_usage(std::ostream& out, const char* program);
void printVersion(std::ostream& out);

}  // namespace tovrik

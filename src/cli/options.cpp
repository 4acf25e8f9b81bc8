// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/text_format.h"

namespace tovrik {
namespace {

// Long options only: the short letters stay the few they always were, plus -t.
enum : int {
    kJsonOption = 256,
    kSortOption,
    kProjectOption,
    kIntervalOption,
    kMetricsOption,
    kOutputOption,
    kHistoryOption,
    kDaysOption,
    kProjectsOption,
    kTransfersOption,
    kHostOption,
};

const option long_options[] = {
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"progress", no_argument, nullptr, 'p'},
    {"summary", no_argument, nullptr, 's'},
    {"window", no_argument, nullptr, 'w'},
    {"boincdir", required_argument, nullptr, 'd'},
    {"json", no_argument, nullptr, kJsonOption},
    {"table", no_argument, nullptr, 't'},
    {"sort", required_argument, nullptr, kSortOption},
    {"project", required_argument, nullptr, kProjectOption},
    {"interval", required_argument, nullptr, kIntervalOption},
    {"metrics", no_argument, nullptr, kMetricsOption},
    {"output", required_argument, nullptr, kOutputOption},
    {"history", no_argument, nullptr, kHistoryOption},
    {"days", required_argument, nullptr, kDaysOption},
    {"projects", no_argument, nullptr, kProjectsOption},
    {"transfers", no_argument, nullptr, kTransfersOption},
    {"host", no_argument, nullptr, kHostOption},
    {nullptr, 0, nullptr, 0},
};

std::optional<SortKey> sortKeyOf(std::string_view name) {
    for (const SortKey key : kSortKeys)
        if (name == sortKeyName(key)) return key;
    return std::nullopt;
}

// A whole decimal number from low to high, or empty.
std::optional<int> numberIn(const char* text, int low, int high) {
    int value = 0;
    const char* end = text + strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// A value the option cannot take: the message, and the help as for any refused option.
void refuse(Options& options, const char* program, const char* option, const char* value,
            const char* allowed) {
    fprintf(stderr, "%s: invalid value '%s' for --%s: %s\n", program, value, option, allowed);
    options.opt_help = 1;
    options.rejected = 1;
}

}  // namespace

Options parseOptions(int argc, char* argv[]) {
    Options options;
    const char* program = argc > 0 ? argv[0] : "tovrik";
    optind = 0;  // a fresh scan, also when called more than once in one process
    for (;;) {
        int option_index = 0;
        const int c = getopt_long(argc, argv, "hpvswtd:", long_options, &option_index);
        if (c == -1) break;
        switch (c) {
            case 'v':
                options.opt_version = 1;
                break;
            case 'h':
                options.opt_help = 1;
                break;
            case '?':
                options.opt_help = 1;
                options.rejected = 1;
                break;
            case 'p':
                options.opt_progress = 1;
                break;
            case 's':
                options.opt_summary = 1;
                break;
            case 'w':
                options.opt_window = 1;
                break;
            case 'd':
                options.indir = optarg;
                break;
            case kJsonOption:
                options.opt_json = 1;
                break;
            case 't':
                options.opt_table = 1;
                break;
            case kSortOption:
                if (const auto key = sortKeyOf(optarg))
                    options.sort = *key;
                else
                    refuse(options, program, "sort", optarg,
                           "one of deadline, remaining, progress, project, status, task, received");
                break;
            case kProjectOption:
                options.project_filter = optarg;
                break;
            case kIntervalOption:
                if (const auto seconds = numberIn(optarg, 1, 3600))
                    options.interval = *seconds;
                else
                    refuse(options, program, "interval", optarg, "seconds from 1 to 3600");
                break;
            case kMetricsOption:
                options.opt_metrics = 1;
                break;
            case kOutputOption:
                options.output = optarg;
                break;
            case kHistoryOption:
                options.opt_history = 1;
                break;
            case kDaysOption:
                if (const auto days = numberIn(optarg, 1, 3650))
                    options.days = *days;
                else
                    refuse(options, program, "days", optarg, "days from 1 to 3650");
                break;
            case kProjectsOption:
                options.opt_projects = 1;
                break;
            case kTransfersOption:
                options.opt_transfers = 1;
                break;
            case kHostOption:
                options.opt_host = 1;
                break;
            default:
                puts("Option Processing Failed\n");
                abort();
        }
    }
    return options;
}

void cmd_help(std::ostream& out) {
    out << "tovrik - command line view of boinc files. Written by Orvanti\n\n"
        << "Arguments:\n"
        << "\t -d /your/boinc/dir - Tell program where your boinc directories are.\n"
           "\t\t\t As an alternative use the BOINCDIR environment variable\n"
           "\t\t\tor just put executable in your boinc directory.\n"
        << "\t -p \t only show work unit in progress\n"
        << "\t -s \t Shows summary info of all wu's on system\n"
        << "\t -w \t Shows a continous display of inprogress workunits\n"
        << "\t -v \t display version info\n"
        << "\t -h \t display this help file\n"
        << "\t --json \t print the report as one JSON document\n"
        << "\t -t \t show every task on one line (with -w: a live task table)\n"
        << "\t --sort KEY \t order tasks by deadline, remaining, progress, project,\n"
           "\t\t\tstatus, task or received\n"
        << "\t --project TEXT \t only tasks whose project name or URL contains TEXT\n"
        << "\t --interval SECONDS \t seconds between passes of -w -t (1 to 3600)\n"
        << "\t --metrics \t print the metrics for Prometheus\n"
        << "\t --output FILE \t with --metrics: write them to FILE, replaced whole\n"
        << "\t --history \t finished tasks per project and per day, from the job logs\n"
        << "\t --days N \t days of --history (1 to 3650, 7 unless given)\n"
        << "\t --projects \t one line per project: credit, share, tasks, scheduler status\n"
        << "\t --transfers \t one line per file transfer: progress, retries, next try\n"
        << "\t --host \t the machine, BOINC's run modes and its use of the disk\n";
}

void cmd_usage(std::ostream& out, const char* program) {
    out << "Usage: " << program << " -d /your/dir/to/boinc\n" << program << " -h for full help\n";
}

void printVersion(std::ostream& out) {
    out << format("tovrik version %.2f\n", static_cast<double>(APP_VERSION));
}

}  // namespace tovrik

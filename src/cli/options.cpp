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
    // Long-only codes start at 256, above every value a char option letter can have, so they never
    // clash with the short letters; the rest follow one by one.
    kJsonOption = 256,
    kSortOption,
    kProjectOption,
    kIntervalOption,
    kMetricsOption,
    kOutputOption,
    kHistoryOption,
    kDaysOption,
    kPortOption,
    kPasswordFileOption,
    kYesOption,
    kStatusOption,
    kForOption,
    kLogOption,
    kFollowOption,
    kSinceOption,
    kUntilOption,
    kGrepOption,
    kGeneralOption,
    kLogSourceOption,
    kUnitOption,
    kJournalDirOption,
    kJournalFileOption,
    kCreditOption,
    kNoticesOption,
    kHeightOption,
    kProjectsOption,
    kTransfersOption,
    kHostOption,
    kDoctorOption,
};

// Each entry maps a long name to a short letter, or to one of the codes above. "boincdir" and
// "lines" share 'd' and 'n' with the short string, so both spellings land in one case. getopt_long
// requires the all-null entry that ends the table.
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
    {"port", required_argument, nullptr, kPortOption},
    {"password-file", required_argument, nullptr, kPasswordFileOption},
    {"yes", no_argument, nullptr, kYesOption},
    {"status", required_argument, nullptr, kStatusOption},
    {"for", required_argument, nullptr, kForOption},
    {"log", no_argument, nullptr, kLogOption},
    {"lines", required_argument, nullptr, 'n'},
    {"follow", no_argument, nullptr, kFollowOption},
    {"since", required_argument, nullptr, kSinceOption},
    {"until", required_argument, nullptr, kUntilOption},
    {"grep", required_argument, nullptr, kGrepOption},
    {"general", no_argument, nullptr, kGeneralOption},
    {"log-source", required_argument, nullptr, kLogSourceOption},
    {"unit", required_argument, nullptr, kUnitOption},
    {"journal-dir", required_argument, nullptr, kJournalDirOption},
    {"journal-file", required_argument, nullptr, kJournalFileOption},
    {"credit", no_argument, nullptr, kCreditOption},
    {"notices", no_argument, nullptr, kNoticesOption},
    {"chart-height", required_argument, nullptr, kHeightOption},
    {"projects", no_argument, nullptr, kProjectsOption},
    {"transfers", no_argument, nullptr, kTransfersOption},
    {"host", no_argument, nullptr, kHostOption},
    {"doctor", no_argument, nullptr, kDoctorOption},
    {nullptr, 0, nullptr, 0},
};

// Compares the name with sortKeyName of each key in kSortKeys; an unknown name gives nothing,
// which the caller turns into a refusal.
std::optional<SortKey> sortKeyOf(std::string_view name) {
    for (const SortKey key : kSortKeys)
        if (name == sortKeyName(key)) return key;
    return std::nullopt;
}

// A whole decimal number from low to high, or empty.
std::optional<int> numberIn(const char* text, int low, int high) {
    // from_chars accepts no leading '+' or space. Text that is empty, does not fit an int, or has
    // anything after the digits is refused. Example: "3600" passes for 1 to 3600, while "0", "10s"
    // and "3601" are refused.
    int value = 0;
    const char* end = text + strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    // ptr != end catches a valid number followed by text, such as "5x", which from_chars alone
    // would accept as 5.
    if (error != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// A value the option cannot take: the message, and the help as for any refused option.
void refuse(Options& options, const char* program, const char* option, const char* value,
            const char* allowed) {
    // The message goes straight to stderr, because parseOptions has no stream. Setting opt_help
    // makes runTovrik print the help, and rejected makes its status 2 instead of 0.
    fprintf(stderr, "%s: invalid value '%s' for --%s: %s\n", program, value, option, allowed);
    options.opt_help = 1;
    options.rejected = 1;
}

}  // namespace

// Returns the seconds, or nothing for an empty, malformed, zero or over-long text. Example:
// "1h30m" adds 1*3600 and 30*60 for 5400, and "2d" gives 172800.
std::optional<int> parseDuration(std::string_view text) {
    // Plain seconds, or numbers each followed by d, h, m or s: "90", "1h30m", "2d".
    int64_t total = 0;
    size_t at = 0;
    if (text.empty()) return std::nullopt;
    while (at < text.size()) {
        int64_t number = 0;
        const size_t start = at;
        // Digits stop being consumed once number reaches 1000000000, which keeps number*unit far
        // from overflowing. An eleven-digit number then leaves a digit where the unit should be,
        // and it is refused as an unknown unit.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && number < 1000000000)
            number = number * 10 + (text[at++] - '0');
        // There is no digit where a number must start, as in "h", "1hm" or a trailing "1h-".
        if (at == start) return std::nullopt;
        int64_t unit = 1;
        if (at < text.size()) {
            const char c = text[at++];
            // Any letter other than d, h, m or s, or a digit left over by the cap, gives unit 0
            // and a refusal.
            unit = c == 'd' ? 86400 : c == 'h' ? 3600 : c == 'm' ? 60 : c == 's' ? 1 : 0;
            if (unit == 0) return std::nullopt;
        } else if (start != 0) {
            return std::nullopt;  // "1h30": the last number needs its unit too
        }
        total += number * unit;
        // The bound is checked after each part, so the running total never grows past
        // kLongestDuration.
        if (total > kLongestDuration) return std::nullopt;
    }
    // "0" and "0m" give a total of zero and are refused.
    if (total <= 0) return std::nullopt;
    return static_cast<int>(total);
}

Options parseOptions(int argc, char* argv[]) {
    Options options;
    const char* program = argc > 0 ? argv[0] : "tovrik";
    // With glibc, optind 0 rather than 1 also resets getopt's internal scanning state.
    optind = 0;  // a fresh scan, also when called more than once in one process
    for (;;) {
        int option_index = 0;
        // Only d and n take an argument; the other short letters are flags.
        const int c = getopt_long(argc, argv, "hpvswtd:n:", long_options, &option_index);
        if (c == -1) break;
        switch (c) {
            case 'v':
                options.opt_version = 1;
                break;
            case 'h':
                options.opt_help = 1;
                break;
            // getopt_long returns '?' for an unknown option or a missing argument, after printing
            // its own message; the run ends with the help and status 2.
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
                // An unknown key leaves options.sort unset and refuses the run; a known key
                // overwrites any earlier --sort.
                if (const auto key = sortKeyOf(optarg))
                    options.sort = *key;
                else
                    refuse(options, program, "sort", optarg,
                           "one of deadline, remaining, progress, project, status, task, received");
                break;
            case kProjectOption:
                // A repeated --project, like the other plain string options, keeps its last value.
                options.project_filter = optarg;
                break;
            case kIntervalOption:
                // Seconds between passes of the live table must lie between 1 and 3600.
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
                // days_given tells an explicit value from the default, so runCredit can use 30
                // when --days is absent instead of options.days.
                if (const auto days = numberIn(optarg, 1, 3650)) {
                    options.days = *days;
                    options.days_given = true;
                } else
                    refuse(options, program, "days", optarg, "days from 1 to 3650");
                break;
            case kPortOption:
                // A port outside 1 to 65535 is refused here, before any connection is tried.
                if (const auto port = numberIn(optarg, 1, 65535))
                    options.port = *port;
                else
                    refuse(options, program, "port", optarg, "a port from 1 to 65535");
                break;
            case kPasswordFileOption:
                options.password_file = optarg;
                break;
            case kYesOption:
                options.opt_yes = 1;
                break;
            case kStatusOption:
                options.status_filter = optarg;
                break;
            case kForOption:
                // An accepted duration is stored as whole seconds; the refusal text names the
                // forms parseDuration takes.
                if (const auto seconds = parseDuration(optarg))
                    options.duration = *seconds;
                else
                    refuse(options, program, "for", optarg,
                           "a duration such as 90, 30m, 1h30m or 2d (up to 30 days)");
                break;
            case kLogOption:
                options.opt_log = 1;
                break;
            case 'n':
                // "all" is stored as 0, which numberIn's lower bound of 1 keeps apart from any
                // number the user gives.
                if (std::strcmp(optarg, "all") == 0)
                    options.lines = 0;
                else if (const auto lines = numberIn(optarg, 1, 100000000))
                    options.lines = static_cast<uint64_t>(*lines);
                else
                    refuse(options, program, "lines", optarg, "a number from 1 or all");
                break;
            case kFollowOption:
                options.opt_follow = 1;
                break;
            case kSinceOption:
                options.since = optarg;
                break;
            case kUntilOption:
                options.until = optarg;
                break;
            case kGrepOption:
                options.grep = optarg;
                break;
            case kGeneralOption:
                options.opt_general = 1;
                break;
            case kLogSourceOption:
                // Only the three words are stored; chooseSource compares the value with "file" and
                // "journal".
                if (std::strcmp(optarg, "auto") == 0 || std::strcmp(optarg, "file") == 0 ||
                    std::strcmp(optarg, "journal") == 0)
                    options.log_source = optarg;
                else
                    refuse(options, program, "log-source", optarg, "auto, file or journal");
                break;
            case kUnitOption:
                options.unit = optarg;
                break;
            case kJournalDirOption:
                options.journal_dir = optarg;
                break;
            case kJournalFileOption:
                // --journal-file may be repeated; each file is appended in the order given.
                options.journal_files.emplace_back(optarg);
                break;
            case kCreditOption:
                options.opt_credit = 1;
                break;
            case kNoticesOption:
                options.opt_notices = 1;
                break;
            case kHeightOption:
                // Chart height must be 1 to 100 rows.
                if (const auto height = numberIn(optarg, 1, 100))
                    options.height = *height;
                else
                    refuse(options, program, "chart-height", optarg, "rows from 1 to 100");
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
            case kDoctorOption:
                options.opt_doctor = 1;
                break;
            // Reached only for a code that no case handles; it prints a line and aborts the
            // process without returning.
            default:
                puts("Option Processing Failed\n");
                abort();
        }
    }
    // The arguments left after the options (e.g. "task suspend NAME") are kept in their order as
    // operands.
    for (int i = optind; i < argc; ++i) options.operands.emplace_back(argv[i]);
    return options;
}

// Only prints; runTovrik then chooses the status, 2 after a refused option and 0 otherwise.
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
        << "\t --days N \t days of --history (1 to 3650, 7 unless given) or --credit (30)\n"
        << "\t --log \t the client's event log, from stdoutdae.txt or the journal\n"
        << "\t -n N \t with --log: the last N messages, or all (a screen, 50 when piped)\n"
        << "\t --follow \t with --log: keep printing new messages\n"
        << "\t --since TIME, --until TIME \t with --log: a date, a time, or 2h, 3d ago\n"
        << "\t --grep TEXT \t with --log: only messages that contain TEXT\n"
        << "\t --general \t with --log --project: also messages of no project\n"
        << "\t --log-source auto|file|journal \t where --log reads\n"
        << "\t --unit NAME \t the client's systemd unit (boinc-client.service)\n"
        << "\t --journal-dir DIR, --journal-file FILE \t read copied journal files\n"
        << "\t --credit \t credit per project and per day, from statistics_*.xml\n"
        << "\t --chart-height N \t rows of the charts of --history and --credit (1 to 100, 8)\n"
        << "\t --notices \t the projects' news kept under notices/\n"
        << "\t --projects \t one line per project: credit, share, tasks, scheduler status\n"
        << "\t --transfers \t one line per file transfer: progress, retries, next try\n"
        << "\t --host \t the machine, BOINC's run modes and its use of the disk\n"
        << "\t task suspend|resume|abort NAME... \t tasks named as the Task column shows\n"
           "\t\t\tthem, or every task of --project TEXT [--status S]\n"
        << "\t --status S \t with task and --project: only tasks of status S, as -t\n"
           "\t\t\tnames it (running, waiting_to_run, ...)\n"
        << "\t project update|suspend|resume|no-new-tasks|allow-new-tasks PROJECT...\n"
        << "\t transfer retry [FILE...] \t retry pending transfers (all, or of --project)\n"
        << "\t mode [cpu|gpu|network always|auto|never|restore] \t show or set a run mode\n"
        << "\t --for DURATION \t with mode: only for a while (90, 30m, 1h30m, 2d)\n"
        << "\t --yes \t act without asking (needed without a terminal for abort\n"
           "\t\t\tand for more than one item)\n"
        << "\t --port N \t the client's GUI RPC port (31416, or TOVRIK_RPC_PORT)\n"
        << "\t --password-file FILE \t the GUI RPC password's file (gui_rpc_auth.cfg\n"
           "\t\t\tof the data directory unless given)\n"
        << "\t --doctor \t what is wrong with the host, with evidence and fix; exit\n"
           "\t\t\t0 none, 1 warnings, 2 problems, 3 unreadable\n";
}

// Names the program as it was called, so the suggested command matches the user's own invocation.
void cmd_usage(std::ostream& out, const char* program) {
    out << "Usage: " << program << " -d /your/dir/to/boinc\n" << program << " -h for full help\n";
}

// APP_VERSION is printed as a number with two decimals, so a value of 1.5 shows as "tovrik version
// 1.50".
void printVersion(std::ostream& out) {
    out << format("tovrik version %.2f\n", static_cast<double>(APP_VERSION));
}

}  // namespace tovrik

/*
 * Turns the command line into an Options record with getopt_long. Each long option maps onto the
 * code of its short letter, so one switch sets the flag for either spelling. Options are taken in
 * the order given, and a later -d replaces an earlier one. The help, usage and version texts go to
 * whatever stream the caller passes.
 */
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "text_format.h"

namespace tovrik {
namespace {

// 256 lies above every byte a short option letter can be, so the value getopt_long returns for
// --json cannot be taken for one.
constexpr int kJsonOption = 256;  // a long option only: the short ones stay as they are

const option long_options[] = {
    {"version", no_argument, nullptr, 'v'},      {"help", no_argument, nullptr, 'h'},
    {"progress", no_argument, nullptr, 'p'},     {"summary", no_argument, nullptr, 's'},
    {"window", no_argument, nullptr, 'w'},       {"boincdir", required_argument, nullptr, 'd'},
    {"json", no_argument, nullptr, kJsonOption}, {nullptr, 0, nullptr, 0},
};

}  // namespace

Options parseOptions(int argc, char* argv[]) {
    Options options;
    // glibc takes 0, not 1, as the sign to reset its internal scanning state too.
    optind = 0;  // a fresh scan, also when called more than once in one process
    for (;;) {
        int option_index = 0;
        // The colon after d makes -d take the next word as its argument.
        const int c = getopt_long(argc, argv, "hpvswd:", long_options, &option_index);
        if (c == -1) break;
        switch (c) {
            case 'v':
                options.opt_version = 1;
                break;
            case 'h':
                options.opt_help = 1;
                break;
            // An unknown option, or -d with nothing after it, comes back as '?' once getopt has
            // printed why; help is asked for and the line is marked refused.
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
        << "\t -h \t display this help file\n";
}

// With program "tovrik" this writes "Usage: tovrik -d /your/dir/to/boinc" and then "tovrik -h for
// full help".
void cmd_usage(std::ostream& out, const char* program) {
    out << "Usage: " << program << " -d /your/dir/to/boinc\n" << program << " -h for full help\n";
}

void printVersion(std::ostream& out) {
    // The float 2.02f is not exactly 2.02; %.2f rounds it back, giving "tovrik version 2.02".
    out << format("tovrik version %.2f\n", static_cast<double>(APP_VERSION));
}

}  // namespace tovrik

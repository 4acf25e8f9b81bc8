// The command line: options, and the help, usage and version texts.
#pragma once

#include <iosfwd>
#include <string>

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
    int rejected = 0;   // an option the parser refused (its diagnostic is on stderr)
    std::string indir;  // the data directory given with -d; empty when none
};

// Reads every option first; operands are ignored. The parser writes its own diagnostics for
// refused options to stderr.
Options parseOptions(int argc, char* argv[]);

void cmd_help(std::ostream& out);
void cmd_usage(std::ostream& out, const char* program);
void printVersion(std::ostream& out);

}  // namespace tovrik

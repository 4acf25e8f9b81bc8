// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrik {
namespace {

// Every argument is read before anything is decided: -v and -h both stay set, a later -d replaces
// an earlier one, "-d -w" takes -w as the directory, operands are skipped, and unique prefixes
// such as --boinc and --sum are accepted.
TEST(Options, ReadAllThenDecide) {
    struct Case {
        std::vector<const char*> args;
        Options expected;
    };
    // Builds the expected Options from the seven fields the loop compares; the rest keep their
    // defaults.
    const auto options = [](int v, int h, int p, int s, int w, const char* dir, int rejected) {
        Options o;
        o.opt_version = v, o.opt_help = h, o.opt_progress = p, o.opt_summary = s;
        o.opt_window = w, o.indir = dir, o.rejected = rejected;
        return o;
    };
    // A refused argument (-x, a -d without its value, a value given to --help) sets rejected and
    // also sets help, as the expected options show.
    const Case cases[] = {
        {{"-v", "-h"}, options(1, 1, 0, 0, 0, "", 0)},
        {{"--boincdir=/b", "-p", "-s"}, options(0, 0, 1, 1, 0, "/b", 0)},
        {{"--boinc", "/b", "--sum"}, options(0, 0, 0, 1, 0, "/b", 0)},
        {{"-d", "/a", "-d", "/b"}, options(0, 0, 0, 0, 0, "/b", 0)},
        {{"-d", "-w"}, options(0, 0, 0, 0, 0, "-w", 0)},
        {{"operand", "-w", "other"}, options(0, 0, 0, 0, 1, "", 0)},
        {{"-x", "-v"}, options(1, 1, 0, 0, 0, "", 1)},
        {{"-d"}, options(0, 1, 0, 0, 0, "", 1)},
        {{"--help=yes"}, options(0, 1, 0, 0, 0, "", 1)},
    };
    for (const Case& test : cases) {
        std::vector<char*> argv = {const_cast<char*>("tovrik")};
        for (const char* arg : test.args) argv.push_back(const_cast<char*>(arg));
        // The argv array ends with a null pointer as main's does, while argc leaves it out (size
        // minus one).
        argv.push_back(nullptr);
        opterr = 0;  // the parser's own diagnostics are not under test here
        const Options got = parseOptions(static_cast<int>(argv.size() - 1), argv.data());
        // Restored so later tests see the default diagnostics.
        opterr = 1;
        EXPECT_EQ(got.opt_version, test.expected.opt_version) << test.args.front();
        EXPECT_EQ(got.opt_help, test.expected.opt_help) << test.args.front();
        EXPECT_EQ(got.opt_progress, test.expected.opt_progress) << test.args.front();
        EXPECT_EQ(got.opt_summary, test.expected.opt_summary) << test.args.front();
        EXPECT_EQ(got.opt_window, test.expected.opt_window) << test.args.front();
        EXPECT_EQ(got.indir, test.expected.indir) << test.args.front();
        EXPECT_EQ(got.rejected, test.expected.rejected) << test.args.front();
    }
}

}  // namespace
}  // namespace tovrik

namespace tovrik {
namespace {

// Same argv construction as above, but stderr is also captured and dropped, so the parser's output
// for refused values does not clutter the test output.
Options parsed(std::vector<const char*> args) {
    std::vector<char*> argv = {const_cast<char*>("tovrik")};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    opterr = 0;
    testing::internal::CaptureStderr();
    const Options options = parseOptions(static_cast<int>(argv.size() - 1), argv.data());
    testing::internal::GetCapturedStderr();
    opterr = 1;
    return options;
}

// "-n all" gives a line count of 0, and --journal-file may be repeated, each value appended in
// order, in both the separate and the "=" forms.
TEST(Options, EventLogCreditAndNotices) {
    const Options log = parsed({"--log",
                                "-n",
                                "all",
                                "--follow",
                                "--since",
                                "2h",
                                "--until=14:00",
                                "--grep",
                                "failed",
                                "--project",
                                "ein",
                                "--general",
                                "--log-source=journal",
                                "--unit",
                                "boinc",
                                "--journal-dir",
                                "/j",
                                "--journal-file",
                                "/a",
                                "--journal-file=/b"});
    EXPECT_EQ(log.opt_log, 1);
    EXPECT_EQ(log.lines, 0u);
    EXPECT_EQ(log.opt_follow, 1);
    EXPECT_EQ(log.since, "2h");
    EXPECT_EQ(log.until, "14:00");
    EXPECT_EQ(log.grep, "failed");
    EXPECT_EQ(log.opt_general, 1);
    EXPECT_EQ(log.log_source, "journal");
    EXPECT_EQ(log.unit, "boinc");
    EXPECT_EQ(log.journal_dir, "/j");
    EXPECT_EQ(log.journal_files, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(log.rejected, 0);
    // The value may also follow -n directly.
    EXPECT_EQ(parsed({"-n25"}).lines, 25u);
    // Without -n the count stays 0, the same as "all".
    EXPECT_FALSE(parsed({"--log"}).lines);
    const Options credit = parsed({"--credit", "--chart-height", "3", "--days", "31"});
    EXPECT_EQ(credit.opt_credit, 1);
    EXPECT_EQ(credit.height, 3);
    // days_given records whether --days appeared at all, separately from the number it carries.
    EXPECT_TRUE(credit.days_given);
    EXPECT_FALSE(parsed({"--credit"}).days_given);
    EXPECT_EQ(parsed({"--notices"}).opt_notices, 1);
    // Values they cannot take: refused with the help, as every refused value.
    for (const std::vector<const char*>& bad : {std::vector<const char*>{"-n", "0"},
                                                {"-n", "x"},
                                                {"-n", "-5"},
                                                {"--log-source", "disk"},
                                                {"--chart-height", "0"},
                                                {"--chart-height", "101"},
                                                {"-n"}})
        EXPECT_EQ(parsed(bad).rejected, 1) << bad.front() << " " << bad.back();
}

}  // namespace
}  // namespace tovrik

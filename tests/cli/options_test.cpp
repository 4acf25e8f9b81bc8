// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrik {
namespace {

TEST(Options, ReadAllThenDecide) {
    struct Case {
        std::vector<const char*> args;
        Options expected;
    };
    const auto options = [](int v, int h, int p, int s, int w, const char* dir, int rejected) {
        Options o;
        o.opt_version = v, o.opt_help = h, o.opt_progress = p, o.opt_summary = s;
        o.opt_window = w, o.indir = dir, o.rejected = rejected;
        return o;
    };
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
        argv.push_back(nullptr);
        opterr = 0;  // the parser's own diagnostics are not under test here
        const Options got = parseOptions(static_cast<int>(argv.size() - 1), argv.data());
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

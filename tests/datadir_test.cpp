// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/datadir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "cli/options.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// Runs a test body with the current directory changed, and changes it back.
class InDirectory {
  public:
    // getcwd with a null buffer and size 0 allocates the path, so the unique_ptr frees it with
    // free; the directory to return to is taken before chdir.
    explicit InDirectory(const std::string& path) : previous_(getcwd(nullptr, 0), free) {
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    // Changing back in the destructor restores the directory even when an ASSERT ends the test
    // early.
    ~InDirectory() { EXPECT_EQ(chdir(previous_.get()), 0); }

  private:
    std::unique_ptr<char, void (*)(void*)> previous_;
};

// The cases show this order: a non-empty first argument, then the second whenever it is not null,
// and otherwise the current directory ahead of each usual directory that holds client_state.xml;
// nothing found gives nullopt, and no case writes to out.
TEST(DataDirectory, SourcesInOrder) {
    TempDir current, usual;
    std::ostringstream out;
    InDirectory here(current.path());
    const std::vector<std::string> none;
    const std::vector<std::string> usual_dirs = {current.path() + "/missing", usual.path()};
    EXPECT_EQ(resolveDataDir("/b", "/c", none, out), "/b");
    EXPECT_EQ(resolveDataDir("", "/c", none, out), "/c");
    EXPECT_EQ(resolveDataDir("", "", none, out), "");  // set but empty still counts
    EXPECT_EQ(resolveDataDir("", nullptr, none, out), std::nullopt);
    EXPECT_EQ(resolveDataDir("", nullptr, usual_dirs, out), std::nullopt);  // nothing there
    usual.write("client_state.xml", "<client_state/>");
    // Only the usual directory has the state file so far, and the missing entry before it is
    // skipped without a message.
    EXPECT_EQ(resolveDataDir("", nullptr, usual_dirs, out), usual.path());
    current.write("client_state.xml/x", "");  // a directory of that name counts
    // Once the current directory also has client_state.xml, it wins over the usual list and comes
    // back as its canonical path.
    EXPECT_EQ(resolveDataDir("", nullptr, usual_dirs, out),
              std::filesystem::canonical(current.path()).string());
    EXPECT_EQ(out.str(), "");
}

// buildPaths appends /client_state.xml and /slots/ to the string as given: a trailing slash stays
// doubled, an empty directory gives a path at the root, and a 500-character directory is kept
// whole.
TEST(DataDirectory, PathsKeepTheDirectoryAsGiven) {
    const DataPaths paths = buildPaths("/data/boinc/");
    EXPECT_EQ(paths.state_file, "/data/boinc//client_state.xml");
    EXPECT_EQ(paths.slots, "/data/boinc//slots/");
    EXPECT_EQ(buildPaths("").state_file, "/client_state.xml");
    const std::string long_dir(500, 'd');
    EXPECT_EQ(buildPaths(long_dir).slots, long_dir + "/slots/");
}

// Every argument is read before anything is decided: -d takes the next argument even when it looks
// like an option, a later -d replaces an earlier one, operands are ignored, and --boinc and --sum
// are taken as shortened long options.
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
    // Any rejected argument, whether unknown, missing its value or given a value it does not take,
    // also sets opt_help, as the last three cases show.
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
        // argv is built as main receives it, with the program name first and a null pointer after
        // the last argument, which argc does not count.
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

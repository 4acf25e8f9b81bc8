// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/datadir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// Runs a test body with the current directory changed, and changes it back.
class InDirectory {
  public:
    explicit InDirectory(const std::string& path) : previous_(getcwd(nullptr, 0), free) {
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~InDirectory() { EXPECT_EQ(chdir(previous_.get()), 0); }

  private:
    std::unique_ptr<char, void (*)(void*)> previous_;
};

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
    EXPECT_EQ(resolveDataDir("", nullptr, usual_dirs, out), usual.path());
    current.write("client_state.xml/x", "");  // a directory of that name counts
    EXPECT_EQ(resolveDataDir("", nullptr, usual_dirs, out),
              std::filesystem::canonical(current.path()).string());
    EXPECT_EQ(out.str(), "");
}

TEST(DataDirectory, PathsKeepTheDirectoryAsGiven) {
    const DataPaths paths = buildPaths("/data/boinc/");
    EXPECT_EQ(paths.state_file, "/data/boinc//client_state.xml");
    EXPECT_EQ(paths.slots, "/data/boinc//slots/");
    EXPECT_EQ(buildPaths("").state_file, "/client_state.xml");
    const std::string long_dir(500, 'd');
    EXPECT_EQ(buildPaths(long_dir).slots, long_dir + "/slots/");
}

}  // namespace
}  // namespace tovrik

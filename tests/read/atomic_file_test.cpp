// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole: the new contents or, on any failure, the old file untouched.
#include "read/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.write("tovrik.prom", "old contents that are longer\n");
    chmod(path.c_str(), 0640);
    EXPECT_EQ(replaceFile(path, "new\n"), std::nullopt);
    EXPECT_EQ(contentsOf(path), "new\n");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"tovrik.prom"});
}

TEST(AtomicFile, ANewFileGetsTheUmasksPermissions) {
    TempDir dir;
    const mode_t old = umask(027);
    const auto failure = replaceFile(dir.path() + "/new.prom", "x 1\n");
    umask(old);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(contentsOf(dir.path() + "/new.prom"), "x 1\n");
    EXPECT_EQ(modeOf(dir.path() + "/new.prom"), 0640u);
}

TEST(AtomicFile, ARelativePathIsInTheCurrentDirectory) {
    TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto failure = replaceFile("here.prom", "x 1\n");
    std::filesystem::current_path(before);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(contentsOf(dir.path() + "/here.prom"), "x 1\n");
}

TEST(AtomicFile, FailuresLeaveTheFileAndNoTemporaryFile) {
    TempDir dir;
    dir.write("keep.prom", "old\n");
    std::filesystem::create_directory(dir.path() + "/taken.prom");
    const struct {
        std::string path, error;
    } cases[] = {
        {dir.path() + "/taken.prom", "Is a directory"},
        {dir.path() + "/missing/tovrik.prom", "No such file or directory"},
        {dir.path() + "/keep.prom/below", "Not a directory"},
    };
    for (const auto& c : cases) {
        const auto failure = replaceFile(c.path, "new\n");
        ASSERT_TRUE(failure.has_value()) << c.path;
        EXPECT_EQ(*failure, "cannot write " + c.path + ": " + c.error);
        EXPECT_EQ(contentsOf(dir.path() + "/keep.prom"), "old\n");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"keep.prom", "taken.prom"}));
    }
}

// A write that fails halfway (here a file size limit; on a host, a full disk) must not reach
// the file. The limit is set in a child process, which reports through its exit status.
TEST(AtomicFile, AWriteThatFailsHalfwayLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.write("tovrik.prom", "old\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of a signal
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto failure = replaceFile(path, std::string(4096, 'x'));
        _exit(failure && *failure == "cannot write " + path + ": File too large" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(contentsOf(path), "old\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"tovrik.prom"});
}

}  // namespace
}  // namespace tovrik

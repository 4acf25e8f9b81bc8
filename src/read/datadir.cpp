// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/datadir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>

namespace tovrik {

int checkCurDir(std::string& wdir, std::ostream& out) {
    // The listing handle is only a check that "." can be opened; the deleter closes it on every
    // return.
    std::unique_ptr<DIR, int (*)(DIR*)> dirp(opendir("."), closedir);
    if (!dirp) return 0;
    // Only that the query succeeds counts: a directory of that name is found all the same.
    struct stat sts {};
    if (stat("client_state.xml", &sts) != 0) return 0;
    // With a null buffer and size 0, getcwd allocates a buffer as long as the path needs; the
    // deleter frees it.
    std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), free);
    if (!cwd) {
        out << "Problem checking current working directory\n";
        return 2;
    }
    wdir = cwd.get();
    return 1;
}

const std::vector<std::string>& usualDataDirectories() {
    static const std::vector<std::string> directories = {"/var/lib/boinc-client", "/var/lib/boinc"};
    return directories;
}

std::optional<std::string> resolveDataDir(const std::string& indir, const char* boincdir,
                                          const std::vector<std::string>& usual,
                                          std::ostream& out) {
    // The first source present wins, even when it names no real directory: -d, then BOINCDIR, then
    // the current directory, then the usual list.
    if (!indir.empty()) return indir;
    if (boincdir) return std::string(boincdir);
    std::string directory;
    if (checkCurDir(directory, out) != 0) return directory;
    for (const std::string& candidate : usual) {
        struct stat status {};
        // List order decides: /var/lib/boinc-client is taken before /var/lib/boinc when both hold
        // a state file.
        if (stat((candidate + "/client_state.xml").c_str(), &status) == 0) return candidate;
    }
    return std::nullopt;
}

DataPaths buildPaths(const std::string& directory) {
    // slots keeps its trailing slash, so a slot number can be appended directly.
    return {directory, directory + "/client_state.xml", directory + "/slots/"};
}

}  // namespace tovrik

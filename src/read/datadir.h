// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the BOINC data directory and the paths the program reads below it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// Looks for client_state.xml in the current directory. 0: not there (or the directory cannot
// be listed); 1: there, and wdir holds the current directory's absolute path; 2: there, but
// the absolute path cannot be had ("Problem checking current working directory" on out).
int checkCurDir(std::string& wdir, std::ostream& out);

// Where Debian's and BOINC's own packages keep the client's data.
const std::vector<std::string>& usualDataDirectories();

// The data directory: from -d when given, else from BOINCDIR when it is set (even empty),
// else the current directory when it holds the state file, else the first usual directory
// that holds one. Empty when none does.
std::optional<std::string> resolveDataDir(const std::string& indir, const char* boincdir,
                                          const std::vector<std::string>& usual, std::ostream& out);

// The state file and slots paths: the directory followed by "/client_state.xml" and "/slots/".
struct DataPaths {
    std::string directory;
    std::string state_file;
    std::string slots;
};
DataPaths buildPaths(const std::string& directory);

}  // namespace tovrik

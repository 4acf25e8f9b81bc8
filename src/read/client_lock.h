// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the BOINC client is working on the data directory.
#pragma once

#include <optional>
#include <string>

namespace tovrik {

// Whether the client holds its lockfile in the data directory: false when the lockfile is there
// and no process holds it locked, true when one does, empty when there is no lockfile to tell.
std::optional<bool> clientRunning(const std::string& directory);

// True when the lockfile says the client has stopped: the tasks its state file calls running
// are not being worked on.
inline bool clientStopped(const std::string& directory) {
    return clientRunning(directory) == false;
}

}  // namespace tovrik

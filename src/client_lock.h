// Whether the BOINC client is working on the data directory.
#pragma once

#include <string>

namespace tovrik {

// True when the data directory holds the client's lockfile and no process holds it locked:
// the client has stopped, and the tasks its state file calls running are not being worked on.
bool clientStopped(const std::string& directory);

}  // namespace tovrik

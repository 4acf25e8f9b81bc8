// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/client_lock.h"

#include <fcntl.h>

#include "read/files.h"

namespace tovrik {

std::optional<bool> clientRunning(const std::string& directory) {
    Fd lockfile(openRegularFile(directory + "/lockfile"));
    if (lockfile.fd < 0) return std::nullopt;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    // A lock that cannot be asked about is taken as held: say nothing of a stopped client.
    if (fcntl(lockfile.fd, F_GETLK, &query) != 0) return true;
    return query.l_type != F_UNLCK;
}

}  // namespace tovrik

/*
 * Asks the kernel, through a non-blocking F_GETLK query on the data directory's lockfile, whether
 * any other process holds a lock on it.
 */
#include "client_lock.h"

#include <fcntl.h>

#include "files.h"

namespace tovrik {

bool clientStopped(const std::string& directory) {
    Fd lockfile(openRegularFile(directory + "/lockfile"));
    if (lockfile.fd < 0) return false;  // no lockfile: nothing tells either way
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (fcntl(lockfile.fd, F_GETLK, &query) != 0) return false;
    // F_GETLK sets l_type to F_UNLCK only when no other process holds a lock that would conflict
    // with the queried write lock.
    return query.l_type == F_UNLCK;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {

Fd::~Fd() {
    if (fd >= 0) close(fd);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.release();
    }
    return *this;
}

int Fd::release() {
    const int value = fd;
    fd = -1;
    return value;
}

void Fd::reset(int value) {
    if (fd >= 0) close(fd);
    fd = value;
}

int openRegularFile(const std::string& path) {
    // Devices are not even opened (opening one can act: a tape rewinds, a terminal can become
    // the controlling one); the check after opening catches a file swapped in between.
    struct stat before {};
    if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return -1;
    Fd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return -1;
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return file.release();
}

}  // namespace tovrik

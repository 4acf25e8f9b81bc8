// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole: temporary file, fsync, rename.
#include "read/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "read/files.h"

namespace tovrik {
namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

mode_t modeFor(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return status.st_mode & 07777;
    const mode_t mask = umask(0);  // the only way to read it; set back at once
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> replaceFile(const std::string& path, std::string_view contents) {
    const auto failure = [&path](int error) {
        std::string message = "cannot write ";
        message.append(path).append(": ").append(std::strerror(error));
        return message;
    };
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string directory = parent.empty() ? std::string(".") : parent.string();
    std::string temporary = directory + "/.tovrik-XXXXXX.tmp";
    Fd file(mkostemps(temporary.data(), 4, O_CLOEXEC));
    if (file.fd < 0) return failure(errno);
    int error = 0;
    if (fchmod(file.fd, modeFor(path)) != 0 || !writeAll(file.fd, contents) || fsync(file.fd) != 0)
        error = errno;
    // close reports what a network file system held back until then.
    if (close(file.release()) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return failure(error);
    }
    // The rename itself reaches the disk with the directory. The new file is in place already,
    // so a failure here changes nothing that could be undone.
    Fd folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) fsync(folder.fd);
    return std::nullopt;
}

}  // namespace tovrik

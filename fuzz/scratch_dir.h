// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a data directory of their own, removed when the process
// ends, and files written the way the client and its applications write them.
#pragma once

#include <fcntl.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& scratchDir() {
    // A plain array: the clean-up at exit must not outlive the text it uses. Memory-backed
    // /dev/shm when there is one, since every input is written to a file.
    static char path[64];
    static const std::string dir = [] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            snprintf(path, sizeof path, "%s/tovrik-fuzz-XXXXXX", base);
            if (mkdtemp(path)) break;
            path[0] = '\0';
        }
        if (!path[0]) abort();
        std::atexit([] { std::filesystem::remove_all(path); });
        return std::string(path);
    }();
    return dir;
}

// Makes any message libxml2 would print to stderr a crash: the program's only words on
// stderr are its own.
inline void failOnLibraryMessage(void*, const char* message, ...) {
    va_list args;
    va_start(args, message);
    fputs("libxml2 would print: ", stderr);
    vfprintf(stderr, message, args);
    va_end(args);
    abort();
}

inline void failOnLibraryMessages() {
    xmlSetGenericErrorFunc(nullptr, failOnLibraryMessage);
}

// Replaces a file's content in place, the way an application rewrites its state file.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) abort();
        done += static_cast<size_t>(wrote);
    }
    close(fd);
}

inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace fuzz

// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the files that other programs write, without being stalled or fooled by them.
#pragma once

#include <string>

namespace tovrik {

// An open file descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Moved, the descriptor goes with it: owners that reopen a file keep one member.
    Fd(Fd&& other) noexcept : fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    // Gives the descriptor up to a new owner.
    int release();
    // Closes the descriptor held, if any, and holds value instead.
    void reset(int value = -1);
};

// Opens a regular file for reading and returns its descriptor, or -1. It opens without
// blocking, so that a FIFO in the data directory cannot stall the program, and anything that
// is not a regular file (a directory, a device) counts as not openable.
int openRegularFile(const std::string& path);

}  // namespace tovrik

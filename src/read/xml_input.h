// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the state file the way the client writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "read/datadir.h"

namespace tovrik {

// True when a file begins with "<client_state>" and ends with "</client_state>", the test the
// client itself makes before it trusts a state file; a file caught half-written fails it.
bool isWholeStateFile(const std::string& path);

// The file to read in a data directory: client_state.xml when it is whole, else the client's
// client_state_next.xml or client_state_prev.xml when one of them is; else client_state.xml.
std::string chooseStateFile(const DataPaths& paths);

// What a look at a file without opening it tells of its content: which file it is, its size and
// its modification time. A file that is not there has exists false.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampFile(const std::string& path);

// The stamps of the files chooseStateFile chooses from. While they stay the same, reading the
// state file again would give what the last reading gave.
struct StateFileStamps {
    FileStamp state, next, prev;
    bool operator==(const StateFileStamps&) const = default;
};
StateFileStamps stampStateFiles(const DataPaths& paths);

// A file read from fd to its end and mended as the state file needs: bytes that are not UTF-8,
// control characters and terminal controls (see text_mend.h) become U+FFFD, and a "&" that
// starts no reference becomes "&amp;". Reads with nothing to mend are handed on as they were
// read, in pieces of 64 KiB.
struct MendedInput {
    explicit MendedInput(int file);

    int fd;
    enum class Stage { kRead, kMend, kDone } stage = Stage::kRead;
    // The last read, after the bytes of a reference or sequence that the read before cut.
    std::vector<char> buffer;
    size_t kept = 0;  // bytes at the buffer's start left by the read before
    size_t size = 0;  // bytes in the buffer
    size_t used = 0;  // of them, handed on
    bool at_end = false;
    std::string mended;
    // The piece readMended hands on, as far as it has not yet been taken.
    std::string_view piece;
    bool last = false;
    bool failed = false;  // a read failed
};

// The next piece of the mended bytes, and whether it is the last one; after the last, empty
// pieces. A piece stays valid until the next call. False on a read error.
bool nextMended(MendedInput& input, std::string_view& piece, bool& last);

// Up to size of the mended bytes into out, as a parser's read callback takes them: how many,
// 0 at the end, -1 on a read error (and failed is set).
int readMended(MendedInput& input, char* out, int size);

// The mending on its own: turns bytes into what the parser accepts and views may show, a
// character reference to a terminal control included; at_end says no more bytes follow.
// Returns how many bytes were used: a possibly incomplete sequence at the end is left for the
// next call.
size_t sanitizeXmlBytes(const char* data, size_t size, bool at_end, std::string& out);

// How many bytes at the start of data pass the mending unchanged; stops at the first byte to
// mend or at a sequence that only more bytes would complete.
size_t passableLength(const char* data, size_t size, bool at_end);

}  // namespace tovrik

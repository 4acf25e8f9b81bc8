// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/event_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tovrik {
namespace {

constexpr size_t kReadSize = 1 << 16;

ssize_t readAt(int fd, char* buffer, size_t size, uint64_t offset) {
    for (;;) {
        const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

// Visits the lines of [0, end) of a file from the last to the first, each with the offset of
// its start, keeping at most kMaxLogLine bytes of a line (its start). Stops when visit says so.
// Returns false when it stopped.
template <typename Visit>
bool linesBackward(int fd, uint64_t end, Visit&& visit) {
    const auto buffer = std::make_unique<char[]>(kReadSize);
    std::string carry;  // the start of the line after the block, as far as kept
    bool carry_cut = false;
    uint64_t position = end;
    bool first_block = true;
    while (position > 0) {
        const uint64_t start = position > kReadSize ? position - kReadSize : 0;
        const ssize_t got = readAt(fd, buffer.get(), static_cast<size_t>(position - start), start);
        if (got <= 0) return true;
        size_t block_end = static_cast<size_t>(got);
        if (first_block) {
            // A file that ends with a line feed has no line after it.
            if (block_end > 0 && buffer[block_end - 1] == '\n') --block_end;
            first_block = false;
        }
        for (size_t i = block_end; i-- > 0;) {
            if (buffer[i] != '\n') continue;
            const std::string_view tail(buffer.get() + i + 1, block_end - i - 1);
            std::string_view line = tail;
            std::string joined;
            bool cut = false;
            if (!carry.empty() || carry_cut) {
                joined.assign(tail.substr(0, std::min(tail.size(), kMaxLogLine)));
                joined.append(carry);
                cut = carry_cut || joined.size() > kMaxLogLine;
                if (joined.size() > kMaxLogLine) joined.resize(kMaxLogLine);
                line = joined;
            } else if (line.size() > kMaxLogLine) {
                line = line.substr(0, kMaxLogLine);
                cut = true;
            }
            if (!visit(line, cut, start + i + 1)) return false;
            carry.clear();
            carry_cut = false;
            block_end = i;
        }
        // What is left of the block starts the line whose end was seen: keep its start.
        std::string head(buffer.get(), block_end);
        head.append(carry);
        if (head.size() > kMaxLogLine) {
            head.resize(kMaxLogLine);
            carry_cut = true;
        }
        carry = std::move(head);
        position = start;
    }
    // A file that is not empty starts with a line, if an empty one.
    if (end > 0) return visit(carry, carry_cut, 0);
    return true;
}

struct Start {
    size_t file = 0;
    uint64_t offset = 0;
};

struct OpenLog {
    std::string path;
    Fd fd;
    uint64_t size = 0, device = 0, inode = 0;
};

// Reads [offset, end) of a file forward, line by line into the builder.
void readForward(int fd, uint64_t offset, uint64_t end, MessageBuilder& builder,
                 LineSplitter& lines, const LogVisitor& visit) {
    const auto buffer = std::make_unique<char[]>(kReadSize);
    const LineVisitor add = [&builder, &visit](std::string_view line, bool cut, uint64_t) {
        addLogLine(builder, line, cut, std::nullopt, visit);
    };
    while (offset < end) {
        const ssize_t got =
            readAt(fd, buffer.get(),
                   static_cast<size_t>(std::min<uint64_t>(kReadSize, end - offset)), offset);
        if (got <= 0) break;
        splitLines(lines, std::string_view(buffer.get(), static_cast<size_t>(got)), add);
        offset += static_cast<uint64_t>(got);
    }
}

void startAt(LineSplitter& lines, uint64_t offset) {
    lines = LineSplitter{};
    lines.offset = offset;
    lines.line_start = offset;
}

}  // namespace

std::vector<std::string> eventLogFiles(const std::string& directory) {
    std::vector<std::string> paths;
    for (const char* name : {"/stdoutdae.old", "/stdoutdae.txt"}) {
        struct stat status {};
        const std::string path = directory + name;
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) paths.push_back(path);
    }
    return paths;
}

LogEnd readLogFiles(const std::vector<std::string>& paths, const LogFilter& filter, uint64_t count,
                    const LogVisitor& visit) {
    std::vector<OpenLog> logs;
    for (const std::string& path : paths) {
        OpenLog log{path, Fd(openRegularFile(path))};
        struct stat status {};
        if (log.fd.fd < 0 || fstat(log.fd.fd, &status) != 0) continue;
        // The size now bounds the reading: what is appended meanwhile is the follow's.
        log.size = static_cast<uint64_t>(status.st_size);
        log.device = static_cast<uint64_t>(status.st_dev);
        log.inode = static_cast<uint64_t>(status.st_ino);
        logs.push_back(std::move(log));
    }
    Start start;
    if (count > 0) {
        uint64_t kept = 0;
        bool found = false;
        LogMessage message;
        for (size_t file = logs.size(); file-- > 0 && !found;) {
            ReverseBuilder builder(filter);
            linesBackward(logs[file].fd.fd, logs[file].size,
                          [&](std::string_view line, bool cut, uint64_t offset) {
                              if (!addLogLineReversed(builder, line, cut, std::nullopt, message))
                                  return true;
                              if (++kept < count) return true;
                              start = {file, offset};
                              found = true;
                              return false;
                          });
            if (!found && finishReversed(builder, message) && ++kept == count) {
                start = {file, 0};
                found = true;
            }
        }
    }
    for (size_t file = start.file; file < logs.size(); ++file) {
        MessageBuilder builder(filter);
        LineSplitter lines;
        const uint64_t offset = file == start.file ? start.offset : 0;
        startAt(lines, offset);
        readForward(logs[file].fd.fd, offset, logs[file].size, builder, lines, visit);
        const LineVisitor add = [&builder, &visit](std::string_view line, bool cut, uint64_t) {
            addLogLine(builder, line, cut, std::nullopt, visit);
        };
        finishLines(lines, add);
        finishLogMessage(builder, visit);
    }
    LogEnd end;
    if (!logs.empty()) {
        end.path = logs.back().path;
        end.device = logs.back().device;
        end.inode = logs.back().inode;
        end.offset = logs.back().size;
    }
    return end;
}

LogFollower::LogFollower(std::string file, const LogFilter& filter, const LogEnd& end)
    : path(std::move(file)), builder(filter) {
    if (end.path == path) {
        fd = Fd(openRegularFile(path));
        struct stat status {};
        if (fd.fd >= 0 && fstat(fd.fd, &status) == 0 &&
            static_cast<uint64_t>(status.st_dev) == end.device &&
            static_cast<uint64_t>(status.st_ino) == end.inode) {
            device = end.device;
            inode = end.inode;
            startAt(lines, end.offset);
            return;
        }
        fd = Fd(-1);
    }
    startAt(lines, 0);
}

void followLogFile(LogFollower& follower, const LogVisitor& visit) {
    const LineVisitor add = [&follower, &visit](std::string_view line, bool cut, uint64_t) {
        addLogLine(follower.builder, line, cut, std::nullopt, visit);
    };
    const uint64_t before = follower.lines.offset;
    struct stat status {};
    const bool exists = stat(follower.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const bool replaced =
        exists && (follower.fd.fd < 0 || static_cast<uint64_t>(status.st_dev) != follower.device ||
                   static_cast<uint64_t>(status.st_ino) != follower.inode);
    if (replaced) {
        // The old file's last lines first, then the new file from its start.
        if (follower.fd.fd >= 0) {
            struct stat old {};
            if (fstat(follower.fd.fd, &old) == 0)
                readForward(follower.fd.fd, follower.lines.offset,
                            static_cast<uint64_t>(old.st_size), follower.builder, follower.lines,
                            visit);
            finishLines(follower.lines, add);
            finishLogMessage(follower.builder, visit);
        }
        follower.fd = Fd(openRegularFile(follower.path));
        struct stat opened {};
        if (follower.fd.fd < 0 || fstat(follower.fd.fd, &opened) != 0) return;
        follower.device = static_cast<uint64_t>(opened.st_dev);
        follower.inode = static_cast<uint64_t>(opened.st_ino);
        startAt(follower.lines, 0);
    } else if (follower.fd.fd < 0) {
        return;
    }
    struct stat current {};
    if (fstat(follower.fd.fd, &current) != 0) return;
    const auto size = static_cast<uint64_t>(current.st_size);
    if (size < follower.lines.offset) {
        // Started again in place: what it held was shown; its new lines are.
        finishLines(follower.lines, add);
        finishLogMessage(follower.builder, visit);
        startAt(follower.lines, 0);
    }
    readForward(follower.fd.fd, follower.lines.offset, size, follower.builder, follower.lines,
                visit);
    if (follower.lines.offset == before && !replaced) finishLogMessage(follower.builder, visit);
}

}  // namespace tovrik

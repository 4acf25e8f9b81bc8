// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/event_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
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

// A search for a text, letters of either case alike, as the project filter takes them: memchr
// finds the text's least common letter in either case, and the text is compared around it.
struct FoldedSearcher {
    explicit FoldedSearcher(const std::string& text) : needle(text) {
        for (int c = 0; c < 256; ++c)
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        for (char& c : needle) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
        // Letters by how often English log text holds them, the rarest first; other bytes
        // (digits, '@', ...) are rarer still.
        constexpr std::string_view kCommon = "qjzxvkwyfbgpmhucdlsnrtoiae";
        size_t best = std::string_view::npos;
        for (size_t i = 0; i < needle.size(); ++i) {
            const size_t rank = kCommon.find(needle[i]);
            const size_t score = rank == std::string_view::npos ? 0 : rank + 1;
            if (best == std::string_view::npos || score < best) best = score, anchor = i;
        }
        const auto c = static_cast<unsigned char>(needle.empty() ? 0 : needle[anchor]);
        lower = static_cast<char>(c);
        upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    // Where the text first occurs in the piece, or the piece's size.
    size_t in(std::string_view piece) const {
        const size_t n = needle.size();
        if (n == 0 || piece.size() < n) return piece.size();
        const char* const data = piece.data();
        // The anchor's places: from anchor to the last place that leaves room for the rest.
        const char* const first = data + anchor;
        const char* const end = data + piece.size() - (n - 1 - anchor);
        // The next place of each case, found again only once passed.
        const char* next_lower = first;
        const char* next_upper = upper == lower ? end : first;
        const auto find = [end](const char* from, char c) {
            const void* hit =
                from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
            return hit ? static_cast<const char*>(hit) : end;
        };
        next_lower = find(next_lower, lower);
        if (upper != lower) next_upper = find(next_upper, upper);
        for (;;) {
            const char* hit = std::min(next_lower, next_upper);
            if (hit >= end) return piece.size();
            const size_t at = static_cast<size_t>(hit - data) - anchor;
            size_t i = 0;
            while (i < n && fold[static_cast<unsigned char>(data[at + i])] ==
                                static_cast<unsigned char>(needle[i]))
                ++i;
            if (i == n) return at;
            if (hit == next_lower) next_lower = find(hit + 1, lower);
            if (hit == next_upper) next_upper = find(hit + 1, upper);
        }
    }
    std::string needle;
    size_t anchor = 0;
    char lower = 0, upper = 0;
    std::array<unsigned char, 256> fold{};
};

// While the message being gathered is left out by --project, only a line that holds the
// project's text can start one that is kept: the lines before it are passed over without being
// split or parsed, as grep passes over lines that do not match. Returns how many bytes of the
// piece may be passed over.
size_t passable(const MessageBuilder& builder, const LineSplitter& lines,
                const FoldedSearcher& find, std::string_view piece) {
    if (builder.filter.project.empty() || builder.filter.keep_general) return 0;
    if ((builder.open && !builder.dropped) || !lines.partial.empty() || lines.cut) return 0;
    const size_t at = find.in(piece);
    // Up to the start of the line that holds it (or of the last, unfinished line).
    const size_t feed = piece.substr(0, at).rfind('\n');
    return feed == std::string_view::npos ? 0 : feed + 1;
}

// Reads [offset, end) of a file forward, line by line into the builder.
void readForward(int fd, uint64_t offset, uint64_t end, MessageBuilder& builder,
                 LineSplitter& lines, const LogVisitor& visit) {
    const auto buffer = std::make_unique<char[]>(kReadSize);
    const LineVisitor add = [&builder, &visit](std::string_view line, bool cut, uint64_t) {
        addLogLine(builder, line, cut, std::nullopt, visit);
    };
    const std::string& project = builder.filter.project;
    const FoldedSearcher find(project);
    while (offset < end) {
        const ssize_t got =
            readAt(fd, buffer.get(),
                   static_cast<size_t>(std::min<uint64_t>(kReadSize, end - offset)), offset);
        if (got <= 0) break;
        std::string_view piece(buffer.get(), static_cast<size_t>(got));
        while (!piece.empty()) {
            const size_t skip = passable(builder, lines, find, piece);
            lines.offset += skip;
            lines.line_start = lines.offset;
            piece.remove_prefix(skip);
            // One line at a time while a message is left out, so that passing over resumes.
            const bool stepwise = !project.empty() && !builder.filter.keep_general;
            const size_t feed = stepwise ? piece.find('\n') : std::string_view::npos;
            const size_t take = feed == std::string_view::npos ? piece.size() : feed + 1;
            splitLines(lines, piece.substr(0, take), add);
            piece.remove_prefix(take);
        }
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

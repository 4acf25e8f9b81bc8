// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/xml_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/text_mend.h"
#include "read/files.h"

namespace tovrik {

namespace {

constexpr size_t kLongestReference = 12;  // "&#x0010FFFF;"
constexpr size_t kReadSize = 1 << 16;
// The client's new state file while it writes it, and its last one: the first is whole once
// written, the second stays whole while the new one takes its place.
constexpr const char* kReplacements[] = {"/client_state_next.xml", "/client_state_prev.xml"};

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

uint32_t digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    return static_cast<uint32_t>((c | 0x20) - 'a' + 10);
}

enum class Scan { kValid, kInvalid, kNeedMore };

struct Reference {
    Scan scan;
    uint32_t value = 0;  // the character a valid numeric reference stands for
    size_t length = 0;   // of a valid numeric reference, ";" included
};

// Whether text starting at "&" is a reference the parser accepts without a DTD.
Reference scanReference(std::string_view text, bool at_end) {
    for (std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (text.substr(0, name.size()) == name) return {Scan::kValid};
        if (!at_end && text.size() < name.size() && name.substr(0, text.size()) == text)
            return {Scan::kNeedMore};
    }
    if (text.size() < 2) return {at_end ? Scan::kInvalid : Scan::kNeedMore};
    if (text[1] != '#') return {Scan::kInvalid};
    const bool hex = text.size() > 2 && text[2] == 'x';
    size_t i = hex ? 3 : 2;
    uint32_t value = 0;
    for (; i < text.size() && i < kLongestReference && isDigit(text[i], hex); ++i)
        value = value * (hex ? 16 : 10) + digitValue(text[i]);
    if (i == text.size() && !at_end && i < kLongestReference) return {Scan::kNeedMore};
    const bool has_digits = i > (hex ? 3u : 2u);
    if (i < text.size() && text[i] == ';' && has_digits && isXmlChar(value))
        return {Scan::kValid, value, i + 1};
    return {Scan::kInvalid};
}

// Bytes that pass as they are: printable ASCII but "&", and the three white-space controls.
bool isPlain(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x80 && byte != '&') || byte == '\t' || byte == '\n' ||
           byte == '\r';
}

// Length of the run of plain bytes at the start of text. Sixty-four bytes at a time: a state
// file is nearly all plain ASCII, and this scan sees every byte of it.
size_t plainRun(const char* data, size_t size) {
    using Bytes = signed char __attribute__((vector_size(16)));
    constexpr size_t kBlock = 4 * sizeof(Bytes);
    const auto special = [](const char* at) {
        Bytes v;
        std::memcpy(&v, at, sizeof v);
        // As signed bytes, everything from 0x80 on is below 0x20 too.
        return ((v < 0x20) & ~((v == '\t') | (v == '\n') | (v == '\r'))) | (v == '&');
    };
    size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        const Bytes any = special(data + i) | special(data + i + 16) | special(data + i + 32) |
                          special(data + i + 48);
        uint64_t halves[2];
        std::memcpy(halves, &any, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
    }
    while (i < size && isPlain(static_cast<unsigned char>(data[i]))) ++i;
    return i;
}

// What the reference or sequence at the start of a text (its first byte is not plain) is to
// the mending: it passes as it is, it is mended, or more bytes must tell.
enum class Unit { kPasses, kMend, kNeedMore };
struct Scanned {
    Unit unit;
    size_t length = 0;             // the bytes it spans: those that pass, or those mended
    std::string_view mended = {};  // what a mended one becomes
};

Scanned scanUnit(std::string_view text, bool at_end) {
    if (text[0] == '&') {
        const Reference reference = scanReference(text.substr(0, kLongestReference), at_end);
        if (reference.scan == Scan::kNeedMore) return {Unit::kNeedMore};
        // "&#155;" is U+009B all the same.
        if (reference.scan == Scan::kValid && isTerminalControl(reference.value))
            return {Unit::kMend, reference.length, kReplacementCharacter};
        if (reference.scan == Scan::kValid) return {Unit::kPasses, 1};
        return {Unit::kMend, 1, "&amp;"};  // a "&" that starts no reference is one, escaped
    }
    if (static_cast<unsigned char>(text[0]) < 0x80)  // a control character XML does not allow
        return {Unit::kMend, 1, kReplacementCharacter};
    const Utf8Scan scan = scanUtf8(text.substr(0, 4), at_end);
    if (scan.kind == Utf8Kind::kIncomplete) return {Unit::kNeedMore};
    if (scan.kind == Utf8Kind::kKept) return {Unit::kPasses, scan.length};
    return {Unit::kMend, scan.length, kReplacementCharacter};
}

}  // namespace

size_t passableLength(const char* data, size_t size, bool at_end) {
    const std::string_view all(data, size);
    size_t i = 0;
    for (;;) {
        i += plainRun(data + i, size - i);
        if (i == size) return i;
        const Scanned scanned = scanUnit(all.substr(i), at_end);
        if (scanned.unit != Unit::kPasses) return i;
        i += scanned.length;
    }
}

size_t sanitizeXmlBytes(const char* data, size_t size, bool at_end, std::string& out) {
    const std::string_view all(data, size);
    size_t i = 0;
    for (;;) {
        const size_t run = passableLength(data + i, size - i, at_end);
        out.append(data + i, run);
        i += run;
        if (i == size) return i;
        const Scanned scanned = scanUnit(all.substr(i), at_end);
        if (scanned.unit == Unit::kNeedMore) return i;
        out += scanned.mended;
        i += scanned.length;
    }
}

MendedInput::MendedInput(int file) : fd(file), buffer(kReadSize + kLongestReference) {}

bool nextMended(MendedInput& input, std::string_view& piece, bool& last) {
    for (;;) {
        switch (input.stage) {
            case MendedInput::Stage::kDone:
                piece = {};
                last = true;
                return true;
            case MendedInput::Stage::kMend: {
                input.mended.clear();
                input.used += sanitizeXmlBytes(input.buffer.data() + input.used,
                                               input.size - input.used, input.at_end, input.mended);
                // What is left is the start of a reference or sequence the next read completes.
                input.kept = input.size - input.used;
                std::memmove(input.buffer.data(), input.buffer.data() + input.used, input.kept);
                input.stage = input.at_end ? MendedInput::Stage::kDone : MendedInput::Stage::kRead;
                if (!input.at_end && input.mended.empty()) continue;
                piece = input.mended;
                last = input.at_end;
                return true;
            }
            case MendedInput::Stage::kRead: {
                ssize_t got;
                do got = ::read(input.fd, input.buffer.data() + input.kept, kReadSize);
                while (got < 0 && errno == EINTR);
                if (got < 0) return false;
                input.at_end = got == 0;
                input.size = input.kept + static_cast<size_t>(got);
                // Nearly every read has nothing to mend and goes to the parser as it is.
                input.used = passableLength(input.buffer.data(), input.size, input.at_end);
                const bool whole = input.used == input.size;
                if (whole) {
                    input.kept = 0;
                    input.stage =
                        input.at_end ? MendedInput::Stage::kDone : MendedInput::Stage::kRead;
                } else {
                    input.stage = MendedInput::Stage::kMend;
                }
                if (input.used == 0 && !whole) continue;
                piece = std::string_view(input.buffer.data(), input.used);
                last = input.at_end && whole;
                return true;
            }
        }
    }
}

int readMended(MendedInput& input, char* out, int size) {
    while (input.piece.empty()) {
        if (input.last) return 0;
        if (!nextMended(input, input.piece, input.last)) {
            input.failed = true;
            return -1;
        }
    }
    const size_t length = std::min(input.piece.size(), static_cast<size_t>(std::max(size, 0)));
    std::memcpy(out, input.piece.data(), length);
    input.piece.remove_prefix(length);
    return static_cast<int>(length);
}

bool isWholeStateFile(const std::string& path) {
    Fd file(openRegularFile(path));
    if (file.fd < 0) return false;
    constexpr std::string_view kOpen = "<client_state>", kClose = "</client_state>";
    std::array<char, 256> head{}, tail{};
    const ssize_t head_size = pread(file.fd, head.data(), head.size(), 0);
    struct stat status {};
    if (head_size <= 0 || fstat(file.fd, &status) != 0) return false;
    const off_t tail_start = std::max<off_t>(0, status.st_size - static_cast<off_t>(tail.size()));
    const ssize_t tail_size = pread(file.fd, tail.data(), tail.size(), tail_start);
    if (tail_size <= 0) return false;
    std::string_view first(head.data(), static_cast<size_t>(head_size));
    std::string_view last(tail.data(), static_cast<size_t>(tail_size));
    const auto space = std::string_view(" \t\r\n");
    first.remove_prefix(std::min(first.size(), first.find_first_not_of(space)));
    const size_t end = last.find_last_not_of(space);
    last = end == std::string_view::npos ? std::string_view() : last.substr(0, end + 1);
    return first.substr(0, kOpen.size()) == kOpen && last.size() >= kClose.size() &&
           last.substr(last.size() - kClose.size()) == kClose;
}

std::string chooseStateFile(const DataPaths& paths) {
    if (isWholeStateFile(paths.state_file)) return paths.state_file;
    for (const char* name : kReplacements)
        if (isWholeStateFile(paths.directory + name)) return paths.directory + name;
    return paths.state_file;
}

FileStamp stampFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return {};
    return {true,
            static_cast<uint64_t>(status.st_dev),
            static_cast<uint64_t>(status.st_ino),
            static_cast<int64_t>(status.st_size),
            static_cast<int64_t>(status.st_mtim.tv_sec),
            static_cast<int64_t>(status.st_mtim.tv_nsec)};
}

StateFileStamps stampStateFiles(const DataPaths& paths) {
    return {stampFile(paths.state_file), stampFile(paths.directory + kReplacements[0]),
            stampFile(paths.directory + kReplacements[1])};
}

}  // namespace tovrik

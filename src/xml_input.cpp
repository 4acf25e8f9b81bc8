// SPDX-License-Identifier: GPL-3.0-or-later

#include "xml_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "text_mend.h"

namespace tovrik {

namespace {

constexpr size_t kLongestReference = 12;  // "&#x0010FFFF;"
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

}  // namespace

size_t sanitizeXmlBytes(const char* data, size_t size, bool at_end, std::string& out) {
    // Bytes that pass as they are: printable ASCII but "&", and the three white-space controls.
    static const std::array<bool, 256> plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x80; ++c) table[static_cast<size_t>(c)] = c != '&';
        table['\t'] = table['\n'] = table['\r'] = true;
        return table;
    }();
    const std::string_view all(data, size);
    size_t i = 0;
    while (i < size) {
        size_t run = i;
        while (run < size && plain[static_cast<unsigned char>(data[run])]) ++run;
        out.append(data + i, run - i);
        i = run;
        if (i == size) break;
        if (data[i] == '&') {
            const Reference reference = scanReference(all.substr(i, kLongestReference), at_end);
            if (reference.scan == Scan::kNeedMore) break;
            if (reference.scan == Scan::kValid && isTerminalControl(reference.value)) {
                out += kReplacementCharacter;  // "&#155;" is U+009B all the same
                i += reference.length;
            } else {
                out += reference.scan == Scan::kValid ? "&" : "&amp;";
                ++i;
            }
        } else if (static_cast<unsigned char>(data[i]) < 0x80) {
            out += kReplacementCharacter;  // a control character XML does not allow
            ++i;
        } else {
            const Utf8Scan scan = scanUtf8(all.substr(i, 4), at_end);
            if (scan.kind == Utf8Kind::kIncomplete) break;
            if (scan.kind == Utf8Kind::kKept)
                out.append(data + i, scan.length);
            else
                out += kReplacementCharacter;
            i += scan.length;
        }
    }
    return i;
}

int SanitizingInput::read(char* buffer, int size) {
    while (mended.size() == handed && !(at_end && raw.empty())) {
        mended.clear();
        handed = 0;
        if (!at_end) {
            std::array<char, 1 << 16> chunk;
            const ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
            if (got < 0) return -1;
            at_end = got == 0;
            raw.append(chunk.data(), static_cast<size_t>(got));
        }
        raw.erase(0, sanitizeXmlBytes(raw.data(), raw.size(), at_end, mended));
    }
    const size_t count = std::min(mended.size() - handed, static_cast<size_t>(size));
    std::memcpy(buffer, mended.data() + handed, count);
    handed += count;
    return static_cast<int>(count);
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

StateInput openStateInput(const std::string& path) {
    StateInput state;
    const int fd = openRegularFile(path);
    if (fd < 0) return state;
    state.input = std::make_unique<SanitizingInput>(fd);
    const auto read = [](void* context, char* buffer, int size) {
        return static_cast<SanitizingInput*>(context)->read(buffer, size);
    };
    const auto close_input = [](void*) { return 0; };  // the StateInput owns the file
    // The mended bytes are UTF-8 whatever an XML declaration claims: decoding them again as
    // the declared encoding would garble names or fail with messages of the library's own.
    state.reader.reset(xmlReaderForIO(read, close_input, state.input.get(), path.c_str(), "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                          XML_PARSE_IGNORE_ENC | XML_PARSE_NOBLANKS |
                                          XML_PARSE_COMPACT));
    // Some faults (a text node over the library's size limit) bypass XML_PARSE_NOERROR and
    // would reach stderr: the run's own message says all there is to say.
    if (state.reader)
        xmlTextReaderSetErrorHandler(
            state.reader.get(),
            [](void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}, nullptr);
    return state;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the event log's lines and gathering them into messages.

#include "read/log_lines.h"

#include <cstring>

#include "core/text_mend.h"

namespace tovrik {
namespace {

// Indexed by month minus one; monthOf returns index plus one.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The three UTF-8 bytes of the "…" that ends a cut line or a full message.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// No bounds check is made here. parseLogHeader reads at most byte 19, and only after requiring 20
// bytes.
inline bool twoDigits(std::string_view text, size_t at, int& value) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

// The month of an English abbreviation, 0 for none: three bytes as one number, as every line
// of a large log passes here.
int monthOf(std::string_view name) {
    // Packs three bytes into one integer, so a single compare tests all three. The caller always
    // passes exactly three bytes.
    const auto key = [](const char* text) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(text[2]));
    };
    const uint32_t wanted = key(name.data());
    for (int month = 0; month < 12; ++month)
        if (key(kMonths[month]) == wanted) return month + 1;
    return 0;
}

// Printable ASCII needs no mending: the usual case, kept without a copy.
bool plainAscii(std::string_view text) {
    // Tabs and UTF-8 bytes fail the test too. Where char is signed, bytes of 0x80 and up are
    // negative and fail below 0x20.
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string mendedLine(std::string_view line, bool cut) {
    std::string text = plainAscii(line) ? std::string(line) : mendText(line);
    if (cut) text += kEllipsis;
    return text;
}

std::optional<int64_t> headerTime(LocalHourCache& hours, const LogHeader& header,
                                  std::optional<int64_t> stamp) {
    // A journal stamp wins. Otherwise the header's local time is converted through the cache, and
    // the result is passed on as cachedLocalToUnix gives it.
    if (stamp) return stamp;
    return cachedLocalToUnix(hours, header.year, header.month, header.day, header.hour,
                             header.minute, header.second);
}

}  // namespace

std::optional<LogHeader> parseLogHeader(std::string_view line) {
    // "16-Nov-2010 13:07:18" and a blank, or the end of the line. The punctuation first: it
    // turns continuation lines away at once.
    const size_t size = line.size();
    const char* p = line.data();
    // In "16-Nov-2010 13:07:18" the dashes sit at 2 and 6, the blank at 11 and the colons at 14
    // and 17. Byte 20 must be a blank or the line's end.
    if (size < 20 || (size > 20 && p[20] != ' ') || p[2] != '-' || p[6] != '-' || p[11] != ' ' ||
        p[14] != ':' || p[17] != ':')
        return std::nullopt;
    LogHeader header;
    int century = 0, year = 0;
    if (!twoDigits(line, 0, header.day) || !twoDigits(line, 7, century) ||
        !twoDigits(line, 9, year) || !twoDigits(line, 12, header.hour) ||
        !twoDigits(line, 15, header.minute) || !twoDigits(line, 18, header.second))
        return std::nullopt;
    header.month = monthOf(std::string_view(p + 3, 3));
    // The year is read as two halves: "2010" gives century 20 and year 10, so 2010.
    header.year = century * 100 + year;
    // The day is checked only against 31, not against its month. A second of 60 is let through.
    if (header.month == 0 || header.day < 1 || header.day > 31 || header.hour > 23 ||
        header.minute > 59 || header.second > 60)
        return std::nullopt;
    // The text starts after the blank that follows the time, or at the end for a line that is only
    // a time.
    const size_t text = size > 20 ? 21 : 20;
    const char* rest = p + text;
    size_t left = size - text;
    if (left > 0 && rest[0] == '[') {
        // The tag ends at the first "]" followed by a blank or the end of the line.
        const char* from = rest + 1;
        // A "]" not followed by a blank belongs to the tag, so "[a]b] x" gives the project "a]b".
        // With no such "]", the bracket and all after it stay text.
        while (const void* found =
                   std::memchr(from, ']', static_cast<size_t>(rest + left - from))) {
            const char* close = static_cast<const char*>(found);
            const size_t after = static_cast<size_t>(close + 1 - rest);
            if (after == left || close[1] == ' ') {
                header.project = std::string_view(rest + 1, static_cast<size_t>(close - rest - 1));
                // The skip covers the tag and one blank, never past the line's end.
                const size_t skip = std::min(left, after + 1);
                rest += skip;
                left -= skip;
                break;
            }
            from = close + 1;
        }
    }
    if (header.project == "---") header.project = {};
    header.text = std::string_view(rest, left);
    return header;
}

void addLogLine(MessageBuilder& builder, std::string_view line, bool cut,
                std::optional<int64_t> stamp, const LogVisitor& visit) {
    const auto header = parseLogHeader(line);
    if (header) {
        // A header closes the message before it, whether that message was kept or dropped.
        finishLogMessage(builder, visit);
        builder.open = true;
        builder.full = false;
        // Most lines are plain ASCII: their project is tested without a copy.
        std::string mended;
        const bool plain = plainAscii(header->project);
        if (!plain) mended = mendText(header->project);
        const std::string_view project = plain ? header->project : std::string_view(mended);
        // The project is tested before any time conversion, so dropped messages cost none. Their
        // continuation lines are then skipped until the next header.
        builder.dropped = !projectKept(builder.filter, project);
        if (builder.dropped) return;
        builder.message.time = headerTime(builder.hours, *header, stamp);
        builder.dropped = !timeKept(builder.filter, builder.message.time);
        if (builder.dropped) return;
        builder.message.project = project;
        builder.message.text = mendedLine(header->text, cut);
        return;
    }
    if (!builder.open) {
        // Lines before the first header: a message of their own, with no project.
        builder.open = true;
        builder.full = false;
        builder.message.time = stamp;
        builder.message.project.clear();
        builder.message.text = mendedLine(line, cut);
        builder.dropped = !projectKept(builder.filter, "") || !timeKept(builder.filter, stamp);
        return;
    }
    if (builder.dropped || builder.full) return;
    // The +1 counts the line feed. When a line would pass kMaxLogMessage, "\n…" ends the text and
    // full makes the message drop every later line. The mark may take the text a few bytes past
    // the limit.
    if (builder.message.text.size() + line.size() + 1 > kMaxLogMessage) {
        builder.message.text += "\n";
        builder.message.text += kEllipsis;
        builder.full = true;
        return;
    }
    builder.message.text += '\n';
    builder.message.text += mendedLine(line, cut);
}

void finishLogMessage(MessageBuilder& builder, const LogVisitor& visit) {
    // Only an open, undropped message reaches messageKept, which judges the whole text. The reset
    // makes a second call visit nothing.
    if (builder.open && !builder.dropped && messageKept(builder.filter, builder.message))
        visit(builder.message);
    builder.open = false;
    builder.dropped = false;
}

bool addLogLineReversed(ReverseBuilder& builder, std::string_view line, bool cut,
                        std::optional<int64_t> stamp, LogMessage& message) {
    const auto header = parseLogHeader(line);
    if (!header) {
        // Newest first: when the message is too long, its last lines go, as forward.
        builder.lines.emplace_back(mendedLine(line, cut));
        builder.bytes += builder.lines.back().size() + 1;
        while (builder.bytes > kMaxLogMessage && !builder.lines.empty()) {
            builder.bytes -= builder.lines.front().size() + 1;
            builder.lines.pop_front();
            builder.full = true;
        }
        return false;
    }
    const bool plain = plainAscii(header->project);
    bool kept = projectKept(builder.filter, plain ? header->project : mendText(header->project));
    if (kept) message.project = mendedLine(header->project, false);
    if (kept) {
        message.time = headerTime(builder.hours, *header, stamp);
        kept = timeKept(builder.filter, message.time);
    }
    // Without a grep the text is not needed to decide, so it is neither built nor checked.
    // message.text then keeps whatever it held before.
    if (kept && !builder.filter.grep.empty()) {
        message.text = mendedLine(header->text, cut);
        // The deque holds continuation lines newest first, so walking it backwards appends them in
        // file order after the header's text.
        for (auto line_it = builder.lines.rbegin(); line_it != builder.lines.rend(); ++line_it)
            (message.text += '\n') += *line_it;
        kept = messageKept(builder.filter, message);
    }
    // Reset on every header, kept or not, so the next message starts empty.
    builder.lines.clear();
    builder.bytes = 0;
    builder.full = false;
    return kept;
}

bool finishReversed(ReverseBuilder& builder, LogMessage& message) {
    // No lines since the last header means nothing stood before the first header, so there is no
    // message.
    if (builder.lines.empty()) return false;
    message.time.reset();
    message.project.clear();
    message.text.clear();
    for (auto line_it = builder.lines.rbegin(); line_it != builder.lines.rend(); ++line_it) {
        if (!message.text.empty()) message.text += '\n';
        message.text += *line_it;
    }
    builder.lines.clear();
    builder.bytes = 0;
    return messageKept(builder.filter, message);
}

void splitLines(LineSplitter& splitter, std::string_view piece, const LineVisitor& visit) {
    while (!piece.empty()) {
        const void* feed = std::memchr(piece.data(), '\n', piece.size());
        const size_t length =
            feed ? static_cast<size_t>(static_cast<const char*>(feed) - piece.data())
                 : piece.size();
        const std::string_view part = piece.substr(0, length);
        // The fast path needs no pending line start, no cut under way, a line feed in this piece
        // and at most kMaxLogLine bytes. The visitor then gets a view into the piece itself.
        if (splitter.partial.empty() && !splitter.cut && feed && length <= kMaxLogLine) {
            visit(part, false, splitter.offset);  // the usual case: the line lies in the piece
        } else {
            // room is what partial may still take. For example, a partial of 4000 bytes and a
            // 200-byte part give room 96, so 96 bytes are kept and cut is set.
            const size_t room = kMaxLogLine - std::min(kMaxLogLine, splitter.partial.size());
            if (part.size() > room) splitter.cut = true;
            splitter.partial.append(part.substr(0, std::min(room, part.size())));
            if (feed) {
                // The offset given is where the line began, which may lie in an earlier piece.
                visit(splitter.partial, splitter.cut, splitter.line_start);
                splitter.partial.clear();
                splitter.cut = false;
            }
        }
        const size_t used = feed ? length + 1 : length;
        splitter.offset += used;
        // line_start moves only past a line feed, so a line spread over pieces keeps its first
        // byte's offset.
        if (feed) splitter.line_start = splitter.offset;
        piece.remove_prefix(used);
    }
}

void finishLines(LineSplitter& splitter, const LineVisitor& visit) {
    // A trailing line is visited when it has bytes or was cut. An empty partial right after a line
    // feed is no line.
    if (!splitter.partial.empty() || splitter.cut)
        visit(splitter.partial, splitter.cut, splitter.line_start);
    splitter.partial.clear();
    splitter.cut = false;
    splitter.line_start = splitter.offset;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of the client's event log and how they make messages. The client writes
//   "DD-Mon-YYYY HH:MM:SS [project] text"
// in local time with an English month and no zone; "[---]" stands for no project, a few
// startup lines have no tag, and a message with line feeds goes on over lines with neither
// time nor tag. Whatever does not read as such a line belongs to the message before it, so
// nothing in the file is lost, binary junk included (mended).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/log_message.h"
#include "core/time_spec.h"

namespace tovrik {

// The longest line kept: the client cuts its messages at 1023 bytes, so a longer line is
// damage; it is kept cut, with "…" at its end, and the rest is never held in memory.
inline constexpr size_t kMaxLogLine = 4096;
// The most text a message gathers; more continuation lines are dropped, marked with "…".
inline constexpr size_t kMaxLogMessage = 16384;

struct LogHeader {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string_view project;  // the tag's content; empty for "[---]" or no tag
    std::string_view text;     // after the tag
};

// Reads a line that starts a message; empty when the line continues the one before.
std::optional<LogHeader> parseLogHeader(std::string_view line);

// Gathers lines into messages, in file order, and hands on those the filter keeps.
using LogVisitor = std::function<void(const LogMessage&)>;
struct MessageBuilder {
    explicit MessageBuilder(LogFilter kept) : filter(std::move(kept)) {}
    LogFilter filter;
    LocalHourCache hours;
    bool open = false;     // a message is being gathered
    bool dropped = false;  // and its project already leaves it out: its lines are skipped
    bool full = false;     // it reached kMaxLogMessage
    LogMessage message;
};
// One line, without its line feed; cut says it was longer than kMaxLogLine. stamp, when given,
// is the line's own time (a journal entry's) and wins over the time the line holds.
void addLogLine(MessageBuilder& builder, std::string_view line, bool cut,
                std::optional<int64_t> stamp, const LogVisitor& visit);
// Ends the message being gathered (at the end of a file, or when a follow finds no more).
void finishLogMessage(MessageBuilder& builder, const LogVisitor& visit);

// The same messages gathered from the last line to the first: lines come newest first, and a
// header line closes the message made of it and the lines seen since.
struct ReverseBuilder {
    explicit ReverseBuilder(LogFilter kept) : filter(std::move(kept)) {}
    LogFilter filter;
    LocalHourCache hours;
    std::deque<std::string> lines;  // continuation lines seen since the last header, newest first
    size_t bytes = 0;
    bool full = false;
};
// True when the line closed a message the filter keeps; message then holds it.
bool addLogLineReversed(ReverseBuilder& builder, std::string_view line, bool cut,
                        std::optional<int64_t> stamp, LogMessage& message);
// At the start of the source: lines before any header form a message without time.
bool finishReversed(ReverseBuilder& builder, LogMessage& message);

// Splits pieces of a stream into lines, keeping at most kMaxLogLine bytes of each.
struct LineSplitter {
    std::string partial;
    bool cut = false;
    uint64_t offset = 0;  // where the next piece starts in the file
    uint64_t line_start = 0;
};
using LineVisitor = std::function<void(std::string_view line, bool cut, uint64_t offset)>;
void splitLines(LineSplitter& splitter, std::string_view piece, const LineVisitor& visit);
// A last line without its line feed, as it stands.
void finishLines(LineSplitter& splitter, const LineVisitor& visit);

}  // namespace tovrik

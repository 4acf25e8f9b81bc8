// SPDX-License-Identifier: GPL-3.0-or-later
// The client's event log as views see it: messages with a time, a project or none, and a text
// that may run over several lines; and which of them a view keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik {

struct LogMessage {
    std::optional<int64_t> time;  // Unix seconds; empty for lines before the first timed one
    std::string project;          // empty: the message concerns no project ("[---]" or no tag)
    std::string text;             // mended; continuation lines follow after '\n', indent kept
};

// Which messages --log shows. Times are Unix seconds.
struct LogFilter {
    std::string project;           // part of the project's name, letters of either case alike
    bool keep_general = false;     // with project: also the messages of no project
    std::string grep;              // part of the text, case as given
    std::optional<int64_t> since;  // messages at or after
    std::optional<int64_t> until;  // messages at or before
};

// Whether the project alone lets the message through; the cheap test made before the rest of
// a message is gathered.
bool projectKept(const LogFilter& filter, std::string_view project);
bool timeKept(const LogFilter& filter, const std::optional<int64_t>& time);
bool messageKept(const LogFilter& filter, const LogMessage& message);

// Whether a message reports an error or a failure, for views that make those stand out.
bool looksLikeError(std::string_view text);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// A row of the monitor's screen as painted texts, and the texts that may stand on a screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "views/task_table.h"

namespace tovrik {

// How a piece of a row is drawn: the title in reverse video, the column headers bold, running
// work bold, failed work red, finished work dim, a deadline that will be missed bold red.
enum class Paint { kPlain, kTitle, kHeader, kRunning, kFailed, kFinished, kLate };

struct Segment {
    Paint paint = Paint::kPlain;
    std::string text;
    bool operator==(const Segment&) const = default;
};

struct PaintedRow {
    std::vector<Segment> segments;
    bool selected = false;  // drawn in reverse video, across the whole width
    std::string text() const;
};

// The size of a screen in columns and rows.
struct ScreenSize {
    size_t width = 0;
    size_t height = 0;
};

// A row of one paint, cut to width.
PaintedRow plainRow(Paint paint, std::string_view text, size_t width);

// The first characters of a text that fill at most width columns.
std::string cut(std::string_view text, size_t width);

// The text with control characters, which would move the cursor or take two columns on the
// screen, as spaces.
std::string printable(std::string text);

}  // namespace tovrik

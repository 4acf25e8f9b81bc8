// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/painted_row.h"

namespace tovrik {

std::string cut(std::string_view text, size_t width) {
    return std::string(headOf(text, width));
}

std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

PaintedRow plainRow(Paint paint, std::string_view text, size_t width) {
    // One segment, cut to width, and the row is not selected.
    return {{{paint, cut(text, width)}}, false};
}

std::string PaintedRow::text() const {
    std::string text;
    for (const Segment& segment : segments) text += segment.text;
    return text;
}

}  // namespace tovrik

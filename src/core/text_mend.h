// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for text read from files that other programs write: what no view may show
// becomes U+FFFD before any view sees it, so that a name cannot drive the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovrik {

// U+FFFD REPLACEMENT CHARACTER in UTF-8, what every mended character becomes.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True for a character XML allows in a document; the others never reach a view either.
inline bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True for a character shown as U+FFFD: a C1 control (U+0080 to U+009F; U+009B is the one-byte
// CSI of 8-bit terminals, which starts an escape sequence) or a bidirectional control (U+202A to
// U+202E and U+2066 to U+2069, which reorder the rest of the line on the screen).
inline bool isTerminalControl(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// How the bytes at the start of a text read as UTF-8.
enum class Utf8Kind {
    kKept,        // a character any view may show, of `length` bytes
    kMended,      // a well-formed terminal control of `length` bytes: one U+FFFD in its place
    kMalformed,   // no UTF-8 character, or a character XML does not allow: its first byte
                  // becomes one U+FFFD, and the reading goes on at the next byte
    kIncomplete,  // the start of a sequence whose rest is not there yet (never at the end)
};
struct Utf8Scan {
    Utf8Kind kind;
    size_t length;
};

// The well-formed UTF-8 sequence at the start of a text that begins with a byte of 0x80 or
// above: no overlong form, no surrogate, nothing above U+10FFFF.
struct Utf8Sequence {
    size_t length = 0;  // 0 when the bytes start no such sequence
    uint32_t code = 0;
    bool cut = false;  // the text ends inside a sequence that is well-formed so far
};

inline Utf8Sequence readUtf8(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return {};
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {0, 0, true};
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {};
        code = (code << 6) | (next & 0x3F);
    }
    return {length, code, false};
}

// Reads the character at the start of a text that begins with a byte of 0x80 or above; at_end
// says that no more bytes follow the text. Inline, as the state file's every non-ASCII
// character passes through it.
inline Utf8Scan scanUtf8(std::string_view text, bool at_end) {
    const Utf8Sequence sequence = readUtf8(text);
    if (sequence.cut)
        return at_end ? Utf8Scan{Utf8Kind::kMalformed, 1} : Utf8Scan{Utf8Kind::kIncomplete, 0};
    if (sequence.length == 0 || !isXmlChar(sequence.code)) return {Utf8Kind::kMalformed, 1};
    return {isTerminalControl(sequence.code) ? Utf8Kind::kMended : Utf8Kind::kKept,
            sequence.length};
}

// A plain text as views may show it: every byte that is no UTF-8, every control character but
// tab and line feed (a carriage return would send the cursor back over what is shown), and
// every terminal control becomes U+FFFD. Every reader of a plain text file uses this, as the
// state file's reader uses the same rule on its bytes.
std::string mendText(std::string_view bytes);

}  // namespace tovrik

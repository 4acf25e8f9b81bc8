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
bool isXmlChar(uint32_t c);

// True for a character shown as U+FFFD: a C1 control (U+0080 to U+009F; U+009B is the one-byte
// CSI of 8-bit terminals, which starts an escape sequence) or a bidirectional control (U+202A to
// U+202E and U+2066 to U+2069, which reorder the rest of the line on the screen).
bool isTerminalControl(uint32_t c);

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

// Reads the character at the start of a text that begins with a byte of 0x80 or above; at_end
// says that no more bytes follow the text.
Utf8Scan scanUtf8(std::string_view text, bool at_end);

// A plain text as views may show it: every byte that is no UTF-8, every control character but
// tab and line feed (a carriage return would send the cursor back over what is shown), and
// every terminal control becomes U+FFFD. Every reader of a plain text file uses this, as the
// state file's reader uses the same rule on its bytes.
std::string mendText(std::string_view bytes);

}  // namespace tovrik

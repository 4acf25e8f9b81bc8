// SPDX-License-Identifier: GPL-3.0-or-later

#include "text_mend.h"

namespace tovrik {

bool isXmlChar(uint32_t c) {
    // Excludes the surrogates, U+FFFE and U+FFFF, and every C0 control except tab, line feed and
    // carriage return.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isTerminalControl(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

Utf8Scan scanUtf8(std::string_view text, bool at_end) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The first byte is read without a bounds check, so text must be non-empty.
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t low = 0x80, high = 0xBF;  // range of the second byte
    // C0, C1, F5 and above, and bare continuation bytes cannot start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return {Utf8Kind::kMalformed, 1};
    // A narrower range for the second byte rejects overlong forms (E0, F0), surrogates (ED) and
    // code points past U+10FFFF (F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    // Masks the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size())
            return at_end ? Utf8Scan{Utf8Kind::kMalformed, 1} : Utf8Scan{Utf8Kind::kIncomplete, 0};
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {Utf8Kind::kMalformed, 1};
        code = (code << 6) | (next & 0x3F);
    }
    if (!isXmlChar(code)) return {Utf8Kind::kMalformed, 1};
    return {isTerminalControl(code) ? Utf8Kind::kMended : Utf8Kind::kKept, length};
}

std::string mendText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n')
                out += static_cast<char>(c);
            else
                out += kReplacementCharacter;
            ++i;
            continue;
        }
        // With at_end true the scan is never incomplete, and its length is always at least 1, so
        // the loop always advances. A mended sequence becomes one U+FFFD in all, and a malformed
        // byte one U+FFFD each.
        const Utf8Scan scan = scanUtf8(bytes.substr(i), true);
        if (scan.kind == Utf8Kind::kKept)
            out.append(bytes.substr(i, scan.length));
        else
            out += kReplacementCharacter;
        i += scan.length;
    }
    return out;
}

}  // namespace tovrik

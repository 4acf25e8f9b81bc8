// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/text_mend.h"

namespace tovrik {

std::string mendText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            // Every ASCII control but tab and line feed, carriage return included, becomes one
            // U+FFFD per byte.
            if (c >= 0x20 || c == '\t' || c == '\n')
                out += static_cast<char>(c);
            else
                out += kReplacementCharacter;
            ++i;
            continue;
        }
        // With at_end true a cut sequence reads as kMalformed of length 1, never kIncomplete of
        // length 0, so i always moves forward and each stray byte gets its own U+FFFD.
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

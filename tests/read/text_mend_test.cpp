// SPDX-License-Identifier: GPL-3.0-or-later
// The rule for plain texts read from files: what could drive the terminal becomes U+FFFD.

#include "core/text_mend.h"

#include <gtest/gtest.h>

#include "read/xml_input.h"

namespace tovrik {
namespace {

TEST(MendText, KeepsWhatViewsMayShowAndMendsTheRest) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, 42 %\tand a tab\n", "plain text, 42 %\tand a tab\n"},
        {"caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80 \xC2\xA0",
         "caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80 \xC2\xA0"},
        // Control characters: one U+FFFD each, the carriage return among them.
        {std::string("a\0b\x1b[31mc\rd\x7f", 12), "a" + r + "b" + r + "[31mc" + r + "d\x7f"},
        // C1 and bidirectional controls: one U+FFFD per character, whatever its length.
        {"\xC2\x9B"
         "31m|\xC2\x80|\xC2\x9F",
         r + "31m|" + r + "|" + r},
        {"\xE2\x80\xAA|\xE2\x80\xAE|\xE2\x81\xA6|\xE2\x81\xA9|\xE2\x80\xAF|\xE2\x81\xAA",
         r + "|" + r + "|" + r + "|" + r + "|\xE2\x80\xAF|\xE2\x81\xAA"},
        // Bytes that are no UTF-8, and characters XML allows nowhere: one U+FFFD per byte.
        {"caf\xE9 \xC0\xAF \xEF\xBF\xBE", "caf" + r + " " + r + r + " " + r + r + r},
        {"cut \xE2\x82", "cut " + r + r},
        {"", ""},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(mendText(input), output) << input;
}

// Exactly the C1 and bidirectional controls among the first 12,288 characters, and the state
// file's bytes follow the same rule as a plain text.
TEST(MendText, MendsTheTerminalControlsAsTheStateFileDoes) {
    const auto control = [](uint32_t c) {
        return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    for (uint32_t c = 0x80; c < 0x3000; ++c) {
        std::string utf8;
        if (c < 0x800)
            utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            utf8 = {static_cast<char>(0xE0 | (c >> 12)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        const std::string expected = control(c) ? std::string(kReplacementCharacter) : utf8;
        EXPECT_EQ(mendText(utf8), expected) << std::hex << c;
        std::string from_state_file;
        sanitizeXmlBytes(utf8.data(), utf8.size(), true, from_state_file);
        EXPECT_EQ(from_state_file, expected) << std::hex << c;
    }
}

}  // namespace
}  // namespace tovrik

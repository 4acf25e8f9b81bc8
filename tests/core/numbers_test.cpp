// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace tovrik {
namespace {

// What strtod makes of a text in the C locale, as the bits of the double.
uint64_t strtodBits(const std::string& text) {
    return std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr));
}

TEST(XmlText, LeadingDoubleReadsAsStrtodDoes) {
    const char* cases[] = {
        "1797693325.000000",
        "0.5",
        "-0",
        "-0.000",
        ".5",
        "-.25",
        "12.",
        "007",
        "1.5.3",
        "2.5e3",
        "1e",
        "1e+",
        "3.2x",
        "9007199254740992",
        "9007199254740993",
        "0.1",
        "0.3",
        "1e-400",
        "1e400",
        "-1e400",
        "  42",
        "+7",
        "abc",
        "",
        "0x1p3",
        "nan",
        "-inf",
        "123456789.123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "4503599627370497.5",
    };
    for (const std::string text : cases)
        EXPECT_EQ(std::bit_cast<uint64_t>(leadingDouble(text)), strtodBits(text)) << text;
}

TEST(XmlText, LeadingDoubleMatchesStrtodOnRandomDecimals) {
    // The client writes "%f" numbers: digits, a point, six decimals. These vary the lengths
    // around the bounds of exact reading (2^53, 22 decimals, 19 digits).
    std::mt19937_64 random(20261213);
    const auto digits = [&](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        text += digits(random() % 18);
        if (random() % 5 != 0) text += "." + digits(random() % 25);
        if (random() % 3 == 0) text += std::string(random() % 8, '0');  // as "%f" ends many
        if (random() % 10 == 0) text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
        EXPECT_EQ(std::bit_cast<uint64_t>(leadingDouble(text)), strtodBits(text)) << text;
    }
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/text_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace tovrik {
namespace {

TEST(TextFormat, FixedTextWritesWhatPrintfWrites) {
    // The report's progress and CPU times are floats; ties such as 0.125 and 2.675 test the
    // rounding, the infinities and NaNs the words.
    const double edges[] = {0.0,
                            -0.0,
                            0.125,
                            0.005,
                            2.675,
                            99.995,
                            1e-320,
                            123456789.0,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 random(20261213);
    std::vector<double> values(std::begin(edges), std::end(edges));
    for (int i = 0; i < 20000; ++i)  // any float at all, from its bits
        values.push_back(
            static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(random()))));
    for (int i = 0; i < 20000; ++i)  // and the percentages and seconds a report shows
        values.push_back(static_cast<double>(static_cast<float>(random() % 10000000) / 1000.0f));
    for (const double value : values) {
        for (const int decimals : {2, 6}) {
            char expected[512];
            snprintf(expected, sizeof expected, "%.*f", decimals, value);
            ASSERT_EQ(fixedText(value, decimals), expected) << value;
        }
    }
}

}  // namespace
}  // namespace tovrik

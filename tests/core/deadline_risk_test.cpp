// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/deadline_risk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrik {
namespace {

// The remaining seconds are divided by the product of the two fractions: 3600 / (0.5 * 0.25) =
// 28800.
TEST(ClockSecondsNeeded, DividesByTheFractionsTheHostComputes) {
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, 1, 1), 3600);
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, 0.5, 1), 7200);
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, 0.5, 0.25), 28800);
    // Unknown fractions (-1, 0, above 1, NaN) count as 1: no miss is guessed from them.
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, -1, -1), 3600);
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, 0, 2), 3600);
    // The NaN fraction counts as 1, so only 0.5 divides: 3600 / 0.5 = 7200.
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(3600, std::nan(""), 0.5), 7200);
    // Nothing left, or no sensible amount: no time needed.
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(-5, 0.5, 0.5), 0);
    EXPECT_DOUBLE_EQ(clockSecondsNeeded(std::numeric_limits<double>::infinity(), 1, 1), 0);
}

// The finish is now plus the clock seconds needed; here 3600 / 0.5 = 7200 lands exactly on the
// deadline and is on time, while 3600 / (0.5 * 0.9) = 8000 passes it; a past deadline is kPast
// even with no estimate, and a deadline of 0 or a negative estimate gives kUnknown.
TEST(DeadlineRisk, WeighsTheTimeLeftAgainstTheDeadline) {
    constexpr int64_t now = 1'000'000;
    struct Case {
        int64_t deadline;
        std::optional<double> remaining;
        double on, active;
        DeadlineRisk risk;
    };
    const Case cases[] = {
        {now + 7200, 3600, 1, 1, DeadlineRisk::kOnTime},
        {now + 7200, 3600, 0.5, 1, DeadlineRisk::kOnTime},      // exactly at the deadline
        {now + 7200, 3600, 0.5, 0.9, DeadlineRisk::kWillMiss},  // the fractions make it late
        {now + 7200, 10000, -1, -1, DeadlineRisk::kWillMiss},
        {now - 1, 10, 1, 1, DeadlineRisk::kPast},
        {now - 1, std::nullopt, 1, 1, DeadlineRisk::kPast},
        {now + 7200, std::nullopt, 1, 1, DeadlineRisk::kUnknown},
        {0, 10, 1, 1, DeadlineRisk::kUnknown},  // no deadline given
        {now + 7200, -3, 1, 1, DeadlineRisk::kUnknown},
    };
    for (const Case& c : cases) {
        double finish = 0;
        EXPECT_EQ(deadlineRisk(now, c.deadline, c.remaining, c.on, c.active, &finish), c.risk)
            << c.deadline - now << " " << c.remaining.value_or(-99) << " " << c.on << " "
            << c.active;
    }
    double finish = 0;
    // The finish reported is now + 3600 / (0.5 * 0.5) = now + 14400.
    deadlineRisk(now, now + 100000, 3600, 0.5, 0.5, &finish);
    EXPECT_DOUBLE_EQ(finish, now + 14400.0);
}

}  // namespace
}  // namespace tovrik

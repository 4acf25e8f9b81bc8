// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/timefmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrik {
namespace {

TEST(TimeLeft, EstimateAndSplit) {
    struct Case {
        float used, percent;
        const char* text;
    };
    // timeLeft scales the used seconds by (100 - percent) / percent: 600 s at 25 % gives 600 * 75
    // / 25 = 1800 s, shown as 0:30:00, and 3725.9 s at 25 % gives 11177.7 s, shown as 3:06:17 with
    // the fraction dropped.
    const Case cases[] = {
        {3600, 50, "1:00:00"},  // just below 3600 s before rounding to float
        {600, 25, "0:30:00"},     {0, 0, "0:00:00"},     {100, 100, "0:00:00"},
        {3725.9f, 25, "3:06:17"}, {600, 200, "0:-5:00"},  // beyond 100 %: each part keeps its sign
        {1, 0, "2777777:46:40"},  {1e30f, 0, "unknown"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(durationText(timeLeft(test.used, test.percent)), test.text)
            << test.used << " s at " << test.percent << " %";
    // durationText drops the fraction rather than rounding it, so 3725.5 s is shown as 3725 s,
    // 1:02:05; infinity and NaN both print as unknown.
    EXPECT_EQ(durationText(3725.5f), "1:02:05");
    EXPECT_EQ(durationText(-600), "0:-10:00");
    EXPECT_EQ(durationText(std::numeric_limits<float>::infinity()), "unknown");
    EXPECT_EQ(durationText(std::numeric_limits<float>::quiet_NaN()), "unknown");
}

// At first only the cpu figures are set, and 100 s at 50 % leaves 100 s; once elapsed figures are
// set they are used instead, and 1000 s at 25 % leaves 3000 s.
TEST(TimeLeft, ElapsedTimeWinsWhenTheSlotGaveIt) {
    wu record = newWu();
    record.cpu_used = 100;
    record.current_progress = 50;
    EXPECT_EQ(estimatedTimeLeft(record), 100.0f);
    record.elapsed_used = 1000;
    record.elapsed_progress = 25;
    EXPECT_EQ(estimatedTimeLeft(record), 3000.0f);
}

TEST(DateText, LocalTimeInTheClientsFormat) {
    // The tests run with TZ=UTC.
    EXPECT_EQ(dateText(int64_t{0}), "Thu Jan 01 00:00:00 UTC 1970");
    EXPECT_EQ(dateText(int64_t{1797693325}), "Sat Dec 19 15:15:25 UTC 2026");
    EXPECT_EQ(dateText(int64_t{4102444800}), "Fri Jan 01 00:00:00 UTC 2100");  // past 32 bits
    EXPECT_EQ(dateText(std::nullopt), "unknown");
    EXPECT_EQ(dateText(std::numeric_limits<int64_t>::max()), "unknown");
}

// The fraction of the time left is dropped: 1000 + 1800.9 gives 2800 and 1000 - 10.5 gives 989,
// while an infinite time left gives no completion time at all.
TEST(CompletionTime, PresentPlusTimeLeft) {
    EXPECT_EQ(completionTime(1000, 1800.9f), 2800);
    EXPECT_EQ(completionTime(1000, -10.5f), 989);
    EXPECT_EQ(completionTime(1000, std::numeric_limits<float>::infinity()), std::nullopt);
}

}  // namespace
}  // namespace tovrik

namespace tovrik {
namespace {

// The angle brackets let a 60-letter zone name stand in the TZ string, and offset -3 puts local
// time three hours ahead of UTC; TZ goes back to UTC, which the other tests expect, before the
// check.
TEST(DateText, LongZoneNamesArePrintedWhole) {
    const std::string zone(60, 'Z');
    setenv("TZ", ("<" + zone + ">-3").c_str(), 1);
    tzset();
    const std::string text = dateText(int64_t{0});
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(text, "Thu Jan 01 03:00:00 " + zone + " 1970");
}

}  // namespace
}  // namespace tovrik

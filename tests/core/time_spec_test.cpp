// SPDX-License-Identifier: GPL-3.0-or-later
// Times on the command line and the event log's local times (the tests run with TZ=UTC; one
// case sets a zone with summer time).

#include "core/time_spec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tovrik {
namespace {

constexpr int64_t kNow = 1797163200;  // 2026-12-13 12:00:00 UTC

TEST(TimeSpec, FormsOfATime) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"2h", kNow - 7200},
        {"3d", kNow - 3 * 86400},
        {"45m", kNow - 2700},
        {"90s", kNow - 90},
        {"1w", kNow - 7 * 86400},
        {"0h", kNow},
        {"2026-12-13", 1797120000},
        {"2026-12-13 10:30", 1797120000 + 37800},
        {"2026-12-13T10:30:15", 1797120000 + 37815},
        {"10:30", 1797120000 + 37800},
        {"", std::nullopt},
        {"h", std::nullopt},
        {"-2h", std::nullopt},
        {"2x", std::nullopt},
        {"99999999999999999999d", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-13 25:00", std::nullopt},
        {"2026-12-13x10:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseTimeSpec(text, kNow), expected) << text;
}

TEST(TimeSpec, LocalTimesAcrossSummerTime) {
    const char* saved = getenv("TZ");
    const std::string before = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-03-29 02:30 does not exist there: moved an hour on. 2026-10-25 02:30 exists twice.
    EXPECT_EQ(localToUnix(2026, 3, 29, 1, 59, 59), 1774745999);
    EXPECT_EQ(localToUnix(2026, 3, 29, 3, 0, 0), 1774746000);
    const auto repeated = localToUnix(2026, 10, 25, 2, 30, 0);
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(*repeated == 1792888200 || *repeated == 1792891800);
    LocalHourCache cache;
    EXPECT_EQ(cachedLocalToUnix(cache, 2026, 12, 13, 13, 5, 30), 1797163200 + 330);
    EXPECT_EQ(isoLocalTime(1797163200), "2026-12-13T13:00:00+01:00");
    EXPECT_EQ(isoLocalTime(1782907200), "2026-07-01T14:00:00+02:00");
    // The hourly cache says what the calendar says, across both changes of the offset.
    LocalTextCache texts;
    for (const int64_t around : {int64_t{1774745999}, int64_t{1792891800}})
        for (int64_t time = around - 7300; time < around + 7300; time += 97)
            EXPECT_EQ(localTimeText(texts, time), localTimeText(time)) << time;
    setenv("TZ", before.c_str(), 1);
    tzset();
    EXPECT_EQ(isoLocalTime(1797163200), "2026-12-13T12:00:00+00:00");
}

}  // namespace
}  // namespace tovrik

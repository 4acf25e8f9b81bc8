// SPDX-License-Identifier: GPL-3.0-or-later
// Times as a user gives them on the command line, and the local times of the event log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrik {

// A point in time from "2026-12-13", "2026-12-13 14:05[:30]" (or with a 'T'), "14:05[:30]"
// (today), or a span ago: "90s", "45m", "2h", "3d", "1w". Dates and times are local time.
// Empty when the text is none of these.
std::optional<int64_t> parseTimeSpec(std::string_view text, int64_t now);

// A local calendar time to Unix seconds, as mktime reads it with no hint of daylight saving:
// in the hour repeated when summer time ends, glibc takes the first of the two instants; a
// time in the hour skipped when it begins is moved one hour on. Empty when it is no date.
std::optional<int64_t> localToUnix(int year, int month, int day, int hour, int minute, int second);

// Converting many times of few hours: mktime is asked once per local hour, which keeps reading
// a log of millions of lines fast. Offsets change only on whole hours in nearly every zone.
struct LocalHourCache {
    int64_t key = -1;
    std::optional<int64_t> hour_start;
};
std::optional<int64_t> cachedLocalToUnix(LocalHourCache& cache, int year, int month, int day,
                                         int hour, int minute, int second);

// "2026-12-13T14:05:30+01:00": ISO 8601 in local time with its offset.
std::string isoLocalTime(int64_t time);
// "2026-12-13 14:05:30" in local time.
std::string localTimeText(int64_t time);

// The same for many times in order: the local calendar is asked once per hour.
struct LocalTextCache {
    int64_t hour_start = 0;
    bool valid = false;
    std::string hour;  // "2026-12-13 14:"
};
std::string localTimeText(LocalTextCache& cache, int64_t time);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/time_spec.h"

#include <charconv>
#include <ctime>

#include "core/text_format.h"

namespace tovrik {
namespace {

// Exactly `count` digits at `at`, as a number.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    // Fails when fewer than count characters are left or any is not a digit; value may then hold a
    // partial number.
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "HH:MM" or "HH:MM:SS" filling the whole text.
bool clockTime(std::string_view text, int& hour, int& minute, int& second) {
    second = 0;
    // Only "HH:MM" (5 characters) or "HH:MM:SS" (8) fit; a missing second counts as 0.
    if (text.size() != 5 && text.size() != 8) return false;
    if (!digits(text, 0, 2, hour) || text[2] != ':' || !digits(text, 3, 2, minute)) return false;
    if (text.size() == 8 && (text[5] != ':' || !digits(text, 6, 2, second))) return false;
    // Second 60 passes, as tm_sec allows it.
    return hour < 24 && minute < 60 && second < 61;
}

}  // namespace

std::optional<int64_t> localToUnix(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 leaves it to mktime to decide whether daylight saving time holds at that local time.
    local.tm_isdst = -1;
    const time_t value = mktime(&local);
    // A result of -1 is taken as failure.
    if (value == static_cast<time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<int64_t> cachedLocalToUnix(LocalHourCache& cache, int year, int month, int day,
                                         int hour, int minute, int second) {
    // Packs year, month (below 16), day (below 32) and hour (below 32) into one number, so each
    // local hour has its own key.
    const int64_t key = ((static_cast<int64_t>(year) * 16 + month) * 32 + day) * 32 + hour;
    if (key != cache.key) {
        cache.key = key;
        cache.hour_start = localToUnix(year, month, day, hour, 0, 0);
    }
    if (!cache.hour_start) return std::nullopt;
    // Only minutes and seconds are added to the cached hour's start: minute 5, second 7 give
    // hour_start + 307.
    return *cache.hour_start + minute * 60 + second;
}

std::optional<int64_t> parseTimeSpec(std::string_view text, int64_t now) {
    // A count and a unit letter, "3d", mean 3 times 86400 seconds back, now - 259200; a text of
    // one character never reads as a count.
    if (text.size() >= 2) {
        const char unit = text.back();
        int64_t scale = 0;
        switch (unit) {
            case 's':
                scale = 1;
                break;
            case 'm':
                scale = 60;
                break;
            case 'h':
                scale = 3600;
                break;
            case 'd':
                scale = 86400;
                break;
            case 'w':
                scale = 7 * 86400;
                break;
            default:
                break;
        }
        if (scale) {
            int64_t count = 0;
            const char* end = text.data() + text.size() - 1;
            const auto [ptr, error] = std::from_chars(text.data(), end, count);
            // Up to some 300 years back: no overflow, and no time before the epoch matters.
            if (error == std::errc{} && ptr == end && count >= 0 && count <= 10000000000LL / scale)
                return now - count * scale;
            // A text ending in a unit letter fails here rather than trying the other forms.
            return std::nullopt;
        }
    }
    int hour = 0, minute = 0, second = 0;
    // A clock time alone means that time on the local day of now.
    if (clockTime(text, hour, minute, second)) {
        const time_t value = static_cast<time_t>(now);
        struct tm today {};
        if (!localtime_r(&value, &today)) return std::nullopt;
        return localToUnix(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, hour, minute,
                           second);
    }
    int year = 0, month = 0, day = 0;
    // Otherwise "YYYY-MM-DD", optionally followed by a space or 'T' and a clock time; without one
    // it means local midnight.
    if (text.size() < 10 || !digits(text, 0, 4, year) || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day))
        return std::nullopt;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') ||
            !clockTime(text.substr(11), hour, minute, second))
            return std::nullopt;
    }
    return localToUnix(year, month, day, hour, minute, second);
}

std::string isoLocalTime(int64_t time) {
    const time_t value = static_cast<time_t>(time);
    struct tm local {};
    if (!localtime_r(&value, &local)) return "?";
    const long offset = local.tm_gmtoff;
    const long size = offset < 0 ? -offset : offset;
    // tm_gmtoff is seconds east of UTC: an offset of -16200 gives "-04:30", as 16200 / 3600 is 4
    // and 16200 / 60 % 60 is 30.
    return format("%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900LL,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', size / 3600, size / 60 % 60);
}

std::string localTimeText(int64_t time) {
    const time_t value = static_cast<time_t>(time);
    struct tm local {};
    if (!localtime_r(&value, &local)) return "-";
    return format("%04lld-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900LL, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tovrik

namespace tovrik {

std::string localTimeText(LocalTextCache& cache, int64_t time) {
    // The cache holds the text up to the hour for the local hour starting at hour_start; any time
    // outside those 3600 seconds formats the hour again.
    if (!cache.valid || time < cache.hour_start || time >= cache.hour_start + 3600) {
        const time_t value = static_cast<time_t>(time);
        struct tm local {};
        if (!localtime_r(&value, &local)) return "-";
        // The hour's start comes from this reading's minute and second: a time at minute 12,
        // second 5 gives time - 725.
        cache.hour_start = time - local.tm_min * 60 - local.tm_sec;
        cache.hour = format("%04lld-%02d-%02d %02d:", local.tm_year + 1900LL, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour);
        cache.valid = true;
    }
    const int64_t into = time - cache.hour_start;
    std::string text = cache.hour;
    const auto two = [&text](int64_t value) {
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    };
    // into lies in 0 to 3599, so into / 60 and into % 60 are both below 60 and fit two digits
    // each.
    two(into / 60);
    text += ':';
    two(into % 60);
    return text;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/timefmt.h"

#include <sys/time.h>

#include <cmath>
#include <ctime>

#include "core/numbers.h"
#include "core/text_format.h"

namespace tovrik {
namespace {

// Turns a task's used time and progress into a time-left estimate, a completion second and a
// deadline verdict, and formats durations and dates as text. estimatedCompletion checks
// hasEstimate before calling estimatedTimeLeft, then passes the result to completionTime, which
// rejects any time left that splitDuration cannot split. completesAfterDeadline builds on
// estimatedCompletion. dateText renders seconds in local time with strftime, growing its buffer
// when the zone name is long.
constexpr double kLongestDuration = 1e15;  // seconds; a date after it has no calendar use

}  // namespace

float timeLeft(float used, float percent) {
    const double used_wide = used;
    // The 1e-8 keeps a progress of 0 from dividing by zero.
    return toFloat(used_wide / (static_cast<double>(percent) + 1e-8) * 100 - used_wide);
}

float estimatedTimeLeft(const wu& record) {
    if (record.elapsed_used >= 0)
        return timeLeft(toFloat(record.elapsed_used), record.elapsed_progress);
    return timeLeft(record.cpu_used, record.current_progress);
}

bool hasEstimate(const wu& record) {
    const bool by_elapsed = record.elapsed_used >= 0;  // the pair estimatedTimeLeft takes
    const double used = by_elapsed ? record.elapsed_used : record.cpu_used;
    const float percent = by_elapsed ? record.elapsed_progress : record.current_progress;
    return used > 0 && percent > 0;
}

std::optional<int64_t> estimatedCompletion(const wu& record, int64_t now) {
    if (!hasEstimate(record)) return std::nullopt;
    return completionTime(now, estimatedTimeLeft(record));
}

std::optional<bool> completesAfterDeadline(const wu& record, int64_t now) {
    const auto completion = estimatedCompletion(record, now);
    if (!completion || record.report_deadline <= 0) return std::nullopt;  // 0: none given
    return *completion > record.report_deadline;
}

std::optional<Hms> splitDuration(float seconds) {
    const double d = seconds;
    // fabs also bounds negative durations; -90 s splits to 0 hours, -1 minute and -30 seconds,
    // since each part truncates toward zero.
    if (!std::isfinite(d) || std::fabs(d) > kLongestDuration) return std::nullopt;
    Hms hms;
    hms.hours = static_cast<int64_t>(d / 3600);
    // For 3725 s: hours 1, then (3725 - 3600) / 60 gives 2 minutes, leaving 5 seconds.
    hms.mins = static_cast<int64_t>((d - static_cast<double>(hms.hours * 3600)) / 60);
    hms.secs = static_cast<int64_t>(d - static_cast<double>(hms.hours * 3600) -
                                    static_cast<double>(hms.mins * 60));
    return hms;
}

std::string durationText(float seconds) {
    const auto hms = splitDuration(seconds);
    if (!hms) return "unknown";
    return format("%lld:%02lld:%02lld", static_cast<long long>(hms->hours),
                  static_cast<long long>(hms->mins), static_cast<long long>(hms->secs));
}

std::optional<int64_t> completionTime(int64_t now, float timeleft) {
    if (!splitDuration(timeleft)) return std::nullopt;
    // long double keeps a large now exact; int64 plus float would first round now to a float.
    return static_cast<int64_t>(static_cast<long double>(now) + timeleft);
}

std::string dateText(int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm local {};
    if (!localtime_r(&value, &local)) return "unknown";
    constexpr const char* kPattern = "%a %b %d %H:%M:%S %Z %Y";
    char line[64];  // usually 28 characters are enough
    // strftime returns 0 when the text does not fit, so any nonzero length is the whole text.
    if (const size_t length = strftime(line, sizeof line, kPattern, &local)) return {line, length};
    // A long time-zone name makes it longer, and it is printed whole.
    for (size_t size = 256; size <= 4096; size *= 4) {
        // Tries 256, 1024 and 4096 bytes, and gives "unknown" if none is enough.
        std::string text(size, '\0');
        const size_t length = strftime(text.data(), size, kPattern, &local);
        if (length > 0) return text.substr(0, length);
    }
    return "unknown";
}

std::string dateText(std::optional<int64_t> time) {
    return time ? dateText(*time) : "unknown";
}

int64_t currentTime() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    // The microseconds are dropped, so the result is the whole second.
    return static_cast<int64_t>(tv.tv_sec);
}

}  // namespace tovrik

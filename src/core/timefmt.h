// SPDX-License-Identifier: GPL-3.0-or-later
// The time-left estimate and the texts of durations and dates that the report and the
// monitor share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/workunit.h"

namespace tovrik {

// Seconds still needed to finish: used / (percent + 1e-8) * 100 - used, in double precision
// and rounded to a float, so that 3600 s at 50 % leaves exactly 3600 s.
float timeLeft(float used, float percent);

// A running task's time left: from the wall-clock time of its last checkpoint paired with that
// checkpoint's progress when the slot tells it, else from the CPU time and the progress.
float estimatedTimeLeft(const wu& record);

// Whether the estimate tells anything: with no time used it is 0 whatever the progress, with
// no progress it is the time used over 1e-8 percent, some hundred thousand years.
bool hasEstimate(const wu& record);

// When a running task will be done, or empty when its estimate tells nothing.
std::optional<int64_t> estimatedCompletion(const wu& record, int64_t now);

// Whether a running task will be done after its report deadline; empty when the estimate or
// the deadline is not known.
std::optional<bool> completesAfterDeadline(const wu& record, int64_t now);

struct Hms {
    int64_t hours = 0;
    int64_t mins = 0;
    int64_t secs = 0;
};

// Hours, minutes and seconds of a duration, each truncated toward zero; empty when the
// duration is not finite or beyond what a date could follow (about 30 million years).
std::optional<Hms> splitDuration(float seconds);

// "H:MM:SS" as "%d:%02d:%02d" prints it, or "unknown" when the duration cannot be split.
std::string durationText(float seconds);

// The present second plus the time left; empty when the time left cannot be split.
std::optional<int64_t> completionTime(int64_t now, float timeleft);

// A time in local time as "%a %b %d %H:%M:%S %Z %Y", or "unknown" when it is no date.
std::string dateText(int64_t time);
std::string dateText(std::optional<int64_t> time);

// The present second, from the system's clock.
int64_t currentTime();

}  // namespace tovrik

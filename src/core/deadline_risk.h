// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a task can still be done before its deadline, at the rate the host computes: the
// client runs on_frac of the time and may compute active_frac of that, so a second of
// computing takes 1 / (on_frac * active_frac) seconds of the clock.
#pragma once

#include <cstdint>
#include <optional>

namespace tovrik {

// Clock seconds that `remaining` seconds of computing take at those fractions. A fraction
// outside (0, 1] is unknown (the file gives -1) and counts as 1: a miss is then not guessed.
double clockSecondsNeeded(double remaining, double on_frac, double active_frac);

enum class DeadlineRisk : uint8_t {
    kOnTime,
    kWillMiss,  // the clock time needed ends after the deadline
    kPast,      // the deadline has gone by
    kUnknown,   // no deadline or no time remaining is known
};

// The risk of a task not done yet. finish, when given, receives the expected end.
DeadlineRisk deadlineRisk(int64_t now, int64_t deadline, std::optional<double> remaining,
                          double on_frac, double active_frac, double* finish = nullptr);

}  // namespace tovrik

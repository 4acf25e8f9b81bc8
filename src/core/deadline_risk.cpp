// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/deadline_risk.h"

#include <cmath>

namespace tovrik {
namespace {

// A fraction that is NaN, infinite, zero, negative or above 1 (such as the file's -1) becomes 1,
// so missing data never lengthens the estimate.
double knownFraction(double fraction) {
    return std::isfinite(fraction) && fraction > 0 && fraction <= 1 ? fraction : 1;
}

}  // namespace

double clockSecondsNeeded(double remaining, double on_frac, double active_frac) {
    if (!std::isfinite(remaining) || remaining <= 0) return 0;
    // Example: 3600 s left at on_frac 0.5 and active_frac 0.8 takes 3600 / 0.4 = 9000 s of the
    // clock.
    return remaining / (knownFraction(on_frac) * knownFraction(active_frac));
}

DeadlineRisk deadlineRisk(int64_t now, int64_t deadline, std::optional<double> remaining,
                          double on_frac, double active_frac, double* finish) {
    // A deadline of 0 or less means none is known. A past deadline is reported before the
    // remaining time is even looked at.
    if (deadline <= 0) return DeadlineRisk::kUnknown;
    if (deadline < now) return DeadlineRisk::kPast;
    if (!remaining || !std::isfinite(*remaining) || *remaining < 0) return DeadlineRisk::kUnknown;
    const double end =
        static_cast<double>(now) + clockSecondsNeeded(*remaining, on_frac, active_frac);
    // finish is written only on this path, so after kPast or kUnknown it keeps whatever the caller
    // put there.
    if (finish) *finish = end;
    return end > static_cast<double>(deadline) ? DeadlineRisk::kWillMiss : DeadlineRisk::kOnTime;
}

}  // namespace tovrik

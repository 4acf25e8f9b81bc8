// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/disk.h"

#include <algorithm>
#include <cmath>

namespace tovrik {

namespace {
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Zero, negative, NaN and infinite byte counts all count as 0.
double sane(double bytes) {
    return std::isfinite(bytes) && bytes > 0 ? bytes : 0;
}
}  // namespace

double allowedBytes(const DiskPrefs& prefs, double total, double free, double used) {
    total = sane(total);
    // Example: used 10 GiB and free 50 GiB with min_free 0.1 GiB give 59.9 GiB before the limits.
    double allowed = sane(used) + sane(free) - prefs.min_free_gb * kGiB;
    // The percentage is applied to the whole disk's size, not to the free space.
    if (prefs.max_used_pct != 0) allowed = std::min(allowed, prefs.max_used_pct / 100 * total);
    if (prefs.max_used_gb != 0) allowed = std::min(allowed, prefs.max_used_gb * kGiB);
    // A negative result (the reserve exceeds what is reachable) or a non-finite one, from a
    // non-finite preference, becomes 0.
    return std::isfinite(allowed) ? std::max(0.0, allowed) : 0;
}

DiskSplit splitDisk(double total, double free, double used, double allowed) {
    DiskSplit split;
    total = sane(total);
    free = sane(free);
    split.used_by_boinc = sane(used);
    // Capped at free, so free_not_for_boinc below can never go negative.
    split.free_for_boinc = std::clamp(sane(allowed) - split.used_by_boinc, 0.0, free);
    split.free_not_for_boinc = free - split.free_for_boinc;
    // Other programs' use is whatever the total leaves after BOINC's bytes and the free space.
    split.used_by_others = std::max(0.0, total - split.used_by_boinc - free);
    return split;
}

double DiskUsage::used() const {
    double sum = boinc;
    for (const ProjectUsage& usage : projects) sum += usage.bytes;
    return sum;
}

}  // namespace tovrik

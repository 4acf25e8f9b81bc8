// SPDX-License-Identifier: GPL-3.0-or-later
// What BOINC may use of the disk, as the client works it out from its preferences, and the
// parts the Manager's Disk tab splits the disk into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {

// The disk preferences in force, with the client's defaults.
struct DiskPrefs {
    double max_used_gb = 0;    // 0: no limit
    double max_used_pct = 90;  // 0: no limit
    double min_free_gb = 0.1;
};

// Bytes BOINC may use: max(0, min(used + free - min_free, pct% of total, gb)), a limit of 0
// being no limit.
double allowedBytes(const DiskPrefs& prefs, double total, double free, double used);

// The Manager's pie of the whole disk.
struct DiskSplit {
    double used_by_boinc = 0;
    double free_for_boinc = 0;      // clamp(allowed - used, 0, free)
    double free_not_for_boinc = 0;  // free - free_for_boinc
    double used_by_others = 0;      // total - used - free, at least 0
};
DiskSplit splitDisk(double total, double free, double used, double allowed);

// Bytes used below the data directory: each project's, and BOINC's own files at its top.
struct ProjectUsage {
    uint32_t project = 0;  // index in the list's projects
    double bytes = 0;
};
struct DiskUsage {
    double total = 0;  // of the file system that holds the data directory
    double free = 0;
    double boinc = 0;                    // regular files at the top of the data directory
    std::vector<ProjectUsage> projects;  // largest first
    bool complete = true;  // false when a folder could not be read or the walk was cut short
    double used() const;
};

}  // namespace tovrik

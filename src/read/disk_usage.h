// SPDX-License-Identifier: GPL-3.0-or-later
// What the data directory takes of the disk, measured as the client measures it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/disk.h"
#include "core/workunit.h"
#include "read/prefs.h"

namespace tovrik {

// Allocated bytes (blocks of 512) of the regular files below a directory. Symbolic links add
// nothing and are not followed, and a folder's own blocks are not counted. complete turns
// false when a folder could not be read or the walk met its bounds (nesting, entries).
double directoryBytes(const std::string& path, bool& complete);

// The file system's total and free bytes (statvfs of the data directory), each project's
// projects/<escaped URL>/ plus the slots of its tasks that have one, largest first, and the
// regular files at the top of the data directory as BOINC's own.
DiskUsage measureDisk(const std::string& directory, const WorkunitList& list);

// The disk as the Manager's Disk tab shows it: the measure, the preferences in force and
// what they allow BOINC. Warnings of broken preference files go to err.
struct DiskReport {
    DiskUsage usage;
    PrefsInForce prefs;
    double allowed = 0;
    DiskSplit split;
};
DiskReport measureDiskReport(const std::string& directory, const WorkunitList& list,
                             std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/disk_usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "core/project_name.h"
#include "read/files.h"

namespace tovrik {
namespace {

// A walk deeper or longer than these is a damaged or hostile directory: it stops there.
constexpr int kMostNesting = 64;
// This is the limit for one whole measure, because every folder of a walk adds to the same Walk
// count.
constexpr uint64_t kMostEntries = 2'000'000;

// One Walk is shared by every path of a measure. complete only ever turns false.
struct Walk {
    uint64_t entries = 0;
    bool complete = true;
};

// An open directory stream, closed when it goes.
struct Dir {
    DIR* dir = nullptr;
    explicit Dir(DIR* d) : dir(d) {}
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() {
        if (dir) closedir(dir);
    }
};

// Opens a folder below parent (or a path, with AT_FDCWD) without following a link to it.
int openFolder(int parent, const char* name) {
    // With O_NOFOLLOW and O_DIRECTORY, opening fails for a symbolic link or anything that is not a
    // folder, so links are never walked.
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Takes ownership of fd: fdopendir hands it to the Dir, which closes it. When fdopendir fails, fd
// is closed here.
double folderBytes(int fd, int depth, bool recurse, Walk& walk) {
    Dir dir(fdopendir(fd));
    if (!dir.dir) {
        close(fd);
        walk.complete = false;
        return 0;
    }
    double bytes = 0;
    while (const dirent* entry = readdir(dir.dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The count rises before the entry is examined, so entries that cannot be stat'ed still
        // use up the limit.
        if (++walk.entries > kMostEntries) {
            walk.complete = false;
            break;
        }
        struct stat info {};
        // An entry that vanished between readdir and fstatat is skipped without marking the walk
        // incomplete.
        if (fstatat(dirfd(dir.dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            // st_blocks is in 512-byte units whatever the file system's block size. A 1-byte file
            // on a 4096-byte-block system has 8 blocks, giving 4096 bytes.
            bytes += static_cast<double>(info.st_blocks) * 512;
        } else if (S_ISDIR(info.st_mode) && recurse) {
            // The top folder is depth 0. A folder met at depth 64 is not opened, so at most 65
            // levels are read.
            if (depth >= kMostNesting) {
                walk.complete = false;
                continue;
            }
            const int child = openFolder(dirfd(dir.dir), entry->d_name);
            if (child < 0) {
                walk.complete = false;
                continue;
            }
            bytes += folderBytes(child, depth + 1, true, walk);
        }
    }
    return bytes;
}

double pathBytes(const std::string& path, bool recurse, Walk& walk) {
    const int fd = openFolder(AT_FDCWD, path.c_str());
    if (fd < 0) {
        // A folder that does not exist adds 0 and leaves the walk complete; any other open failure
        // marks it incomplete.
        if (errno != ENOENT) walk.complete = false;
        return 0;
    }
    return folderBytes(fd, 0, recurse, walk);
}

}  // namespace

double directoryBytes(const std::string& path, bool& complete) {
    Walk walk;
    const double bytes = pathBytes(path, true, walk);
    complete = walk.complete;
    return bytes;
}

DiskUsage measureDisk(const std::string& directory, const WorkunitList& list) {
    DiskUsage usage;
    struct statvfs fs {};
    if (statvfs(directory.c_str(), &fs) == 0) {
        // f_bavail is the space an unprivileged process may still use, which is less than f_bfree
        // when some blocks are reserved for root.
        usage.total = static_cast<double>(fs.f_frsize) * static_cast<double>(fs.f_blocks);
        usage.free = static_cast<double>(fs.f_frsize) * static_cast<double>(fs.f_bavail);
    } else {
        usage.complete = false;
    }
    Walk walk;
    // Not recursive: projects/ and slots/ are counted per project below, so only the top-level
    // files are BOINC's own.
    usage.boinc = pathBytes(directory, false, walk);
    for (size_t i = 0; i < list.projects.size(); ++i) {
        const std::string folder =
            directory + "/projects/" + escapeProjectUrl(list.projects[i].master_url);
        // An empty escaped URL would make folder the whole projects/ directory, so such a project
        // gets 0 instead.
        double bytes = escapeProjectUrl(list.projects[i].master_url).empty()
                           ? 0
                           : pathBytes(folder, true, walk);
        // The slots of the project's tasks that have one, each counted once.
        std::set<int32_t> slots;
        // The set counts a slot once even when several of the project's records name it. Only
        // records whose active_task_state is 0 or more are taken.
        for (size_t r = 0; r + 1 < list.records.size(); ++r) {
            const wu& record = list.records[r];
            if (record.active_task_state >= 0 && record.project == i && record.slot >= 0)
                slots.insert(record.slot);
        }
        for (const int32_t slot : slots)
            bytes += pathBytes(directory + "/slots/" + std::to_string(slot), true, walk);
        usage.projects.push_back({static_cast<uint32_t>(i), bytes});
    }
    // stable_sort keeps projects of equal size, such as two with 0 bytes, in their state-file
    // order.
    std::stable_sort(
        usage.projects.begin(), usage.projects.end(),
        [](const ProjectUsage& a, const ProjectUsage& b) { return a.bytes > b.bytes; });
    // The result is incomplete when statvfs failed or any part of the walk stopped short.
    usage.complete = usage.complete && walk.complete;
    return usage;
}

DiskReport measureDiskReport(const std::string& directory, const WorkunitList& list,
                             std::ostream& err) {
    DiskReport report;
    report.usage = measureDisk(directory, list);
    report.prefs = readPrefs(directory, list.client.host_venue, list.projects, err);
    // The usage is measured first because the allowance and the split both depend on its total,
    // free and used bytes.
    const double used = report.usage.used();
    report.allowed = allowedBytes(report.prefs.prefs, report.usage.total, report.usage.free, used);
    report.split = splitDisk(report.usage.total, report.usage.free, used, report.allowed);
    return report;
}

}  // namespace tovrik

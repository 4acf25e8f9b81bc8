// SPDX-License-Identifier: GPL-3.0-or-later
// The disk preferences in force, read from global_prefs.xml and global_prefs_override.xml as
// the client reads them: with its own lenient parser, which takes what it can from a file
// that is not well-formed and says nothing of it.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk.h"
#include "core/host.h"

namespace tovrik {

// What one preference file gave, read the client's way.
struct PrefsFile {
    DiskPrefs prefs;
    std::string source_project;  // the project the preferences came from
    bool complete = false;       // reached the end of its root element
    bool irregular = false;      // junk, a broken element or a missing end: not well-formed
    bool found_venue = false;    // a venue of the host's name replaced the top level
};

// Parses a global_prefs.xml text: it must start with the root (an XML declaration may come
// first) and reach its end, or the client discards it and uses the defaults.
PrefsFile parseGlobalPrefs(std::string_view text, std::string_view host_venue);
// Parses a global_prefs_override.xml text over prefs: the client takes every element it can,
// in any place, and ignores venues.
PrefsFile parseOverridePrefs(std::string_view text, const DiskPrefs& prefs);

// Where the preferences in force came from.
struct PrefsInForce {
    DiskPrefs prefs;
    std::string venue;  // the venue that applied; empty for none
    bool global_file = false;
    bool override_file = false;
};

// Reads both files of a data directory. host_venue is the state file's; when it is empty the
// venue that the project the preferences came from gives this host applies. A file that is
// not well-formed is named in one warning on err.
PrefsInForce readPrefs(const std::string& directory, const std::string& host_venue,
                       const std::vector<Project>& projects, std::ostream& err);

// The file's text, at most a mebibyte of it; empty when it cannot be read. found tells
// whether there was a regular file to read.
std::string readSmallFile(const std::string& path, bool& found);

}  // namespace tovrik

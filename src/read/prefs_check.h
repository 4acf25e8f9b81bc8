// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a preference file is well-formed, and where it breaks: the client's lenient parser
// takes what it can from a broken file and says nothing, so a setting may be lost unseen.
#pragma once

#include <string>
#include <string_view>

namespace tovrik {

struct PrefsFileCheck {
    bool found = false;          // a regular file was there
    bool well_formed = true;     // an XML parser reads it whole
    int line = 0;                // where the parser stopped; 0 when unknown
    std::string error{};         // the parser's own words, mended
    std::string next_setting{};  // the first element after that line: the one likely lost
};

// Checks a file's text (at most a mebibyte is looked at).
PrefsFileCheck checkPrefsText(std::string_view text);
// Checks a file of the data directory ("global_prefs_override.xml").
PrefsFileCheck checkPrefsFile(const std::string& path);

}  // namespace tovrik

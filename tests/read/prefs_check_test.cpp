// SPDX-License-Identifier: GPL-3.0-or-later
#include "read/prefs_check.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tovrik {
namespace {

TEST(PrefsCheck, AWellFormedFileHasNothingToSay) {
    // A root holding one setting, every tag closed, gives both found and well_formed.
    const PrefsFileCheck check = checkPrefsText(
        "<global_preferences>\n<disk_max_used_gb>5</disk_max_used_gb>\n"
        "</global_preferences>\n");
    EXPECT_TRUE(check.found);
    EXPECT_TRUE(check.well_formed);
}

TEST(PrefsCheck, ABrokenTagNamesItsLineAndTheSettingAfterIt) {
    // The second line's closing tag lacks its ">", so the error is placed at that line or later,
    // and next_setting names the first setting that follows the break.
    const PrefsFileCheck check = checkPrefsText(
        "<global_preferences>\n"
        "<disk_max_used_gb>5</disk_max_used_gb\n"
        "<disk_max_used_pct>50</disk_max_used_pct>\n"
        "</global_preferences>\n");
    EXPECT_FALSE(check.well_formed);
    EXPECT_GE(check.line, 2);
    EXPECT_FALSE(check.error.empty());
    EXPECT_EQ(check.next_setting, "disk_max_used_pct");
}

TEST(PrefsCheck, BadInputNeverCrashes) {
    // Empty text, a lone "<", bytes that are not UTF-8, mismatched tags and a bare declaration
    // with no root must each be reported as not well formed.
    for (const char* text : {"", "<", "\x01\x02\xff", "<a><b></a>", "<?xml version='1.0'?>"}) {
        const PrefsFileCheck check = checkPrefsText(text);
        EXPECT_FALSE(check.well_formed) << text;
    }
    testing::TempDir dir;
    // A file that does not exist reports found as false rather than failing.
    EXPECT_FALSE(checkPrefsFile(dir.path() + "/global_prefs_override.xml").found);
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The notices archives: items as the client keeps them, newest first, and damaged archives.

#include "read/notices.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// One notice element as the client keeps it: the description in CDATA, create_time with six
// decimals, and a link whose raw "&" is legal only because it sits in CDATA.
std::string notice(const std::string& title, const std::string& description, int64_t created,
                   const std::string& project = "Test") {
    return "<notice>\n   <title>" + title + "</title>\n   <description><![CDATA[" + description +
           "]]></description>\n   <create_time>" + std::to_string(created) +
           ".000000</create_time>\n   <arrival_time>1439721629.745379</arrival_time>\n"
           "   <is_private>0</is_private>\n   <project_name>" +
           project +
           "</project_name>\n   <category></category>\n   "
           "<link><![CDATA[http://example.org/n?id=1&a=2]]></link>\n"
           "   <guid>g</guid>\n</notice>\n";
}

TEST(Notices, ArchivesReadNewestFirst) {
    TempDir dir;
    dir.write(
        "notices/archive_a.example.org_notices.php.xml",
        "<notices>\n" + notice("Older", "<p>An <b>old</b> item</p>", 1437375700) + "</notices>\n");
    dir.write("notices/archive_b.example.org_notices.php.xml",
              "<notices>\n" +
                  notice("Newer &amp; better", "Line one<br/>\n\n  line&nbsp;two &#x263A;",
                         1439374246, "B") +
                  "</notices>\n");
    dir.write("notices/feeds.xml", "<rss_feeds></rss_feeds>");
    dir.write("notices/archive_empty.xml", "");
    // The notices folder under the given directory is read and the items sorted by create_time,
    // newest first.
    const NoticesRead read = readNotices(dir.path());
    EXPECT_TRUE(read.folder);
    ASSERT_EQ(read.notices.size(), 2u);
    EXPECT_EQ(read.notices[0].title, "Newer & better");
    // Tags are removed, the line break and runs of white space each become one space, &nbsp; a
    // space, and the numeric reference its character.
    EXPECT_EQ(read.notices[0].description, "Line one line two \u263A");
    EXPECT_EQ(read.notices[0].project, "B");
    EXPECT_EQ(read.notices[0].link, "http://example.org/n?id=1&a=2");
    EXPECT_EQ(read.notices[0].create_time, 1439374246);
    EXPECT_EQ(read.notices[1].description, "An old item");
    // The empty archive gives a warning; feeds.xml gives none.
    EXPECT_EQ(read.warnings.size(), 1u);  // the empty archive
}

TEST(Notices, DamagedArchives) {
    // CDATA that never closes, a megabyte of description, controls: items as far as they go.
    const std::string huge(1 << 20, 'x');
    // A CDATA section that never closes must not fail the read; at most the one item it began may
    // come back.
    EXPECT_TRUE(
        parseNoticeArchive("<notices><notice><title>T</title><description><![CDATA[open").size() <=
        1);
    // A description of one mebibyte is kept whole, with no cap on its length.
    const auto big = parseNoticeArchive("<notices>" + notice("Big", huge, 1) + "</notices>");
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].description.size(), huge.size());
    // An escape byte, raw in the title or written as &#27; in the description, and the bidi
    // control must not reach the stored text.
    const auto controls = parseNoticeArchive(
        "<notices>" + notice("Esc\x1b[31m", "bidi \xe2\x80\xae and &#27;[2J", 1) + "</notices>");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].title.find('\x1b'), std::string::npos);
    EXPECT_EQ(controls[0].description.find('\x1b'), std::string::npos);
    EXPECT_EQ(controls[0].description.find("\xe2\x80\xae"), std::string::npos);
    // A folder that does not exist gives no notices instead of failing.
    EXPECT_TRUE(readNotices("/nonexistent-tovrik").notices.empty());
}

}  // namespace
}  // namespace tovrik

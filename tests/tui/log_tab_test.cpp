// SPDX-License-Identifier: GPL-3.0-or-later
// The Log tab's reading: the last messages once, then only what the file gained, and the text
// of / over project and text.
#include "tui/log_tab.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_support.h"

namespace tovrik {
namespace {

TEST(LogTab, ReadsTheLastMessagesThenWhatCameAndFindsByProjectOrText) {
    setenv("TZ", "UTC", 1);
    tzset();
    const testing::TempDir dir;
    std::string log;
    for (size_t i = 0; i < kLogTabMessages + 10; ++i)
        log += "13-Dec-2026 10:00:00 [Alpha] message " + std::to_string(i) + "\n";
    const std::string path = dir.write("stdoutdae.txt", log);
    LogTabData data;
    updateLog(data, dir.path());
    ASSERT_EQ(data.messages.size(), kLogTabMessages);  // the last ones, no more
    EXPECT_EQ(data.messages.back().text, "message " + std::to_string(kLogTabMessages + 9));
    std::ofstream(path, std::ios::app) << "13-Dec-2026 10:01:00 [Beta] a later one\n"
                                       << "  with a second line\n"
                                       << "13-Dec-2026 10:02:00 [---] general\n";
    updateLog(data, dir.path());
    EXPECT_EQ(data.messages.size(), kLogTabMessages);
    const std::vector<std::string> beta = logLines(data, "beta");
    ASSERT_EQ(beta.size(), 2u);
    EXPECT_EQ(beta[0], "2026-12-13 10:01:00 [Beta] a later one");
    EXPECT_EQ(beta[1], "  with a second line");
    // The last message may go on with more lines: it is handed on by a pass that finds none.
    updateLog(data, dir.path());
    EXPECT_EQ(logLines(data, "GENERAL").size(), 1u);
    EXPECT_TRUE(data.problem.empty());
}

}  // namespace
}  // namespace tovrik

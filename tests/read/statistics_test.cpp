// SPDX-License-Identifier: GPL-3.0-or-later
// The credit statistics: files shaped as the client writes them (one day, a month with gaps,
// the oldest entry re-dated by the trimming), damaged ones, and the gains worked out of them.

#include "read/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/text_format.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

constexpr int64_t kDay = 86400;
constexpr int64_t kToday = 1797120000;  // a UTC midnight

std::string entry(int64_t day, const std::string& host_total,
                  const std::string& user_total = "10") {
    return "    <daily_statistics>\n        <day>" + std::to_string(day) +
           ".000000</day>\n        <user_total_credit>" + user_total +
           "</user_total_credit>\n        <user_expavg_credit>1.5</user_expavg_credit>\n"
           "        <host_total_credit>" +
           host_total +
           "</host_total_credit>\n        <host_expavg_credit>0.5</host_expavg_credit>\n"
           "    </daily_statistics>\n";
}

std::string file(const std::string& entries) {
    return "<project_statistics>\n    <master_url>http://127.0.0.1/test/</master_url>\n" + entries +
           "</project_statistics>\n";
}

TEST(Statistics, OneDayAsTheClientWritesIt) {
    const ProjectCredit credit = parseStatistics(file(entry(kToday, "234.500000", "1234.5")));
    EXPECT_EQ(credit.master_url, "http://127.0.0.1/test/");
    ASSERT_EQ(credit.days.size(), 1u);
    EXPECT_EQ(credit.days[0].day, kToday);
    EXPECT_EQ(credit.days[0].user_total, 1234.5);
    EXPECT_EQ(credit.days[0].host_total, 234.5);
    EXPECT_EQ(credit.days[0].host_average, 0.5);
    const Gains gains = creditGains(credit, utcDays(kToday + 3600, 7), true);
    EXPECT_FALSE(gains.today);  // one day alone has no gain
    EXPECT_FALSE(gains.week);
    for (const auto& day : gains.per_day) EXPECT_FALSE(day);
}

// A month: the entry trimmed to the cutoff (day -30, with the values of an older day), a gap
// of three days, and one a day otherwise with 10 more credit each day.
TEST(Statistics, MonthWithGapsAndTheRedatedOldestEntry) {
    std::string entries = entry(kToday - 30 * kDay, "0");
    for (int back = 29; back >= 0; --back) {
        if (back >= 12 && back <= 14) continue;  // the gap
        entries += entry(kToday - back * kDay, fixedText(1000 + 10.0 * (30 - back), 6));
    }
    const ProjectCredit credit = parseStatistics(file(entries));
    ASSERT_EQ(credit.days.size(), 28u);
    const std::vector<int64_t> days = utcDays(kToday + 100, 31);
    const Gains gains = creditGains(credit, days, true);
    ASSERT_EQ(gains.per_day.size(), 31u);
    // days[0] is day -30, the re-dated entry: no gain on it, nor on day -29 (1000 credit more
    // than the re-dated entry is not one day's gain).
    EXPECT_FALSE(gains.per_day[0]);
    EXPECT_FALSE(gains.per_day[1]);
    EXPECT_EQ(gains.per_day[2], 10.0);
    for (int back = 11; back <= 15; ++back) {
        const auto& gain = gains.per_day[30 - back];
        // The gap's three days and the day after it have no gain; the day before does.
        EXPECT_EQ(gain.has_value(), back == 15) << back;
    }
    EXPECT_EQ(gains.today, 10.0);
    EXPECT_EQ(gains.week, 70.0);
    EXPECT_EQ(gains.week_from, kToday - 7 * kDay);
}

TEST(Statistics, DamagedFilesGiveSoundEntries) {
    // Out of order, a day twice (the later in the file wins), NaN and inf dropped, a negative
    // credit kept as written, a day that is no midnight placed on its day.
    const ProjectCredit credit =
        parseStatistics(file(entry(kToday, "50") + entry(kToday - kDay, "20") +
                             entry(kToday, "60") + entry(kToday - 2 * kDay, "nan") +
                             entry(kToday - 3 * kDay, "inf") + entry(kToday - 4 * kDay + 5, "-3") +
                             "<daily_statistics><host_total_credit>1</host_total_credit>"
                             "</daily_statistics>"));
    ASSERT_EQ(credit.days.size(), 3u);
    EXPECT_EQ(credit.days[0].day, kToday - 4 * kDay);
    EXPECT_EQ(credit.days[0].host_total, -3);
    EXPECT_EQ(credit.days[2].host_total, 60);
    EXPECT_EQ(credit.dropped, 3u);
    EXPECT_EQ(creditGains(credit, utcDays(kToday, 1), true).today, 40.0);
    for (const char* bytes : {"", "junk", "<project_statistics><daily_statistics><day>", "<other/>",
                              "<project_statistics>\xff\x01</project_statistics>"})
        EXPECT_TRUE(parseStatistics(bytes).days.empty()) << bytes;
}

TEST(Statistics, FilesOfTheDataDirectoryByProject) {
    TempDir dir;
    dir.write("statistics_127.0.0.1_test.xml", file(entry(kToday, "5")));
    dir.write("statistics_orphan.example.org.xml",
              "<project_statistics><master_url>http://orphan.example.org/</master_url>" +
                  entry(kToday, "7") + "</project_statistics>");
    dir.write("statistics_broken.xml", "<html>not this</html>");
    const std::vector<Project> projects = {{"http://127.0.0.1/test/", "Test", false, false},
                                           {"http://new.example.org/", "New", false, false}};
    const CreditRead read = readCredit(dir.path(), projects);
    ASSERT_EQ(read.projects.size(), 2u);
    EXPECT_EQ(read.projects[0].project, "Test");
    EXPECT_EQ(read.projects[1].project, "http://orphan.example.org/");
    EXPECT_EQ(read.without, std::vector<std::string>{"New"});
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("statistics_broken.xml"), std::string::npos);
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of --log, --credit and --notices.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "views/credit_view.h"
#include "views/log_view.h"
#include "views/notices_view.h"

namespace tovrik {
namespace {

// Checks the three outputs of a log message: plain text, coloured text and one JSON object per
// line. The second message has no time and no project, and shows how each output fills or nulls
// those fields.
TEST(LogView, TextColourAndJson) {
    LogMessage error{1797163200, "Alpha", "Scheduler request failed: Couldn't connect\n  more"};
    LogMessage plain{std::nullopt, "", "Initialization completed"};
    LocalTextCache times;
    std::ostringstream text;
    printLogMessage(text, error, false, times);
    printLogMessage(text, plain, false, times);
    // A missing time becomes dashes as wide as the 19-column timestamp, and an empty project
    // becomes three dashes, so the texts line up. The continuation line of the first message is
    // written unchanged.
    EXPECT_EQ(text.str(),
              "2026-12-13 12:00:00 [Alpha] Scheduler request failed: Couldn't connect\n  more\n"
              "------------------- [---] Initialization completed\n");
    std::ostringstream colour;
    printLogMessage(colour, error, true, times);
    printLogMessage(colour, plain, true, times);
    // The first message starts with the red SGR code and its reset comes only after its whole
    // two-line text. Searching from ten bytes past "more", beyond the reset and newline, finds no
    // other escape, so the second message is uncoloured.
    EXPECT_EQ(colour.str().substr(0, 5), "\x1b[31m");
    EXPECT_NE(colour.str().find("more\x1b[0m\n------"), std::string::npos);
    EXPECT_EQ(colour.str().find("\x1b", 10 + colour.str().find("more")), std::string::npos);
    std::ostringstream json;
    printLogJson(json, error);
    // nlohmann::json::parse rejects invalid UTF-8, so parsing this line checks that printLogJson
    // still writes valid JSON for a text with a bad byte.
    printLogJson(json, LogMessage{std::nullopt, "", "bad \xff"});
    std::istringstream lines(json.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(nlohmann::json::parse(first),
              nlohmann::json::parse(R"({"time":"2026-12-13T12:00:00+00:00","unix":1797163200,
                  "project":"Alpha","text":"Scheduler request failed: Couldn't connect\n  more"})"));
    // A missing time gives null for both time and unix, and an empty project gives null rather
    // than an empty string.
    const auto untimed = nlohmann::json::parse(second);
    EXPECT_TRUE(untimed["time"].is_null() && untimed["unix"].is_null() &&
                untimed["project"].is_null());
}

TEST(CreditView, TableWithoutStatisticsAndTotals) {
    CreditRead read;
    ProjectCredit alpha;
    alpha.project = "Alpha";
    alpha.days = {{1797033600, 10, 1, 5, 0.5}, {1797120000, 30, 2, 25, 1.5}};
    read.projects = {alpha, alpha};
    read.projects[1].project = "Beta";
    read.without = {"Gamma"};
    // The three UTC days end with the newer entry's day, and the older entry falls on the middle
    // day. The first day has no entry before it, so only the last day has a gain: 30 − 10 = 20 per
    // project.
    const auto days = utcDays(1797120000 + 100, 3);
    std::ostringstream out;
    ChartStyle style;
    style.blocks = false;
    style.height = 2;
    printCredit(out, read, days, style);
    const std::string text = out.str();
    // Seven days back there is no entry: the gain is from the oldest, yesterday's.
    EXPECT_NE(
        text.find("Alpha                30.00          2.00         25.00          1.50         "
                  "20.00         20.00"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Gamma         no statistics yet"), std::string::npos) << text;
    // The totals add the two projects column by column: 30 + 30 = 60, 2 + 2 = 4, 25 + 25 = 50, 1.5
    // + 1.5 = 3, and gains of 20 + 20 = 40.
    EXPECT_NE(
        text.find("All projects         60.00          4.00         50.00          3.00         "
                  "40.00         40.00"),
        std::string::npos)
        << text;
    // With blocks off the chart is drawn with '#', and its top axis label is the largest daily
    // total, 40.
    EXPECT_NE(text.find("All projects: host credit gained per day (UTC)\n40 +  #\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(totalGains(read, days, true),
              (std::vector<std::optional<double>>{std::nullopt, std::nullopt, 40.0}));
    std::ostringstream json;
    printCreditJson(json, read, days);
    const auto document = nlohmann::json::parse(json.str());
    // Days without a gain stay null in the JSON, in the same three-day order.
    EXPECT_EQ(document["projects"][0]["host_gain"]["per_day"],
              nlohmann::json::parse("[null,null,20.0]"));
    EXPECT_EQ(document["without_statistics"][0], "Gamma");
    std::ostringstream none;
    printCredit(none, CreditRead{}, days, style);
    EXPECT_EQ(none.str(),
              "no credit statistics: the client writes them after a project's scheduler replies\n");
}

TEST(NoticesView, CutOnlyWithAWidth) {
    NoticesRead read;
    read.folder = true;
    read.notices.push_back({"Title \u00e9t\u00e9", std::string(200, 'd'), "http://x.org/n", "P", "",
                            1797163200, 0, false});
    std::ostringstream whole, cut;
    printNotices(whole, read, std::nullopt);
    printNotices(cut, read, 20);
    EXPECT_EQ(whole.str(), "2026-12-13 12:00  P  Title \u00e9t\u00e9\n    http://x.org/n\n    " +
                               std::string(200, 'd') + "\n");
    // At 20 columns the 16-column time, two spaces and "P" fill 19 columns, so the title gives way
    // to the ellipsis. The body keeps 15 d's after its four-space indent, and the 18-column URL
    // line fits unchanged.
    EXPECT_EQ(cut.str(), "2026-12-13 12:00  P\u2026\n    http://x.org/n\n    " +
                             std::string(15, 'd') + "\u2026\n");
    // Widths count display columns, not bytes: four two-byte é keep two plus the ellipsis, and a
    // string that fits exactly is not cut.
    EXPECT_EQ(fitColumns("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
    EXPECT_EQ(fitColumns("abc", 3), "abc");
    std::ostringstream none;
    printNotices(none, NoticesRead{}, std::nullopt);
    EXPECT_NE(none.str().find("no notices/ folder"), std::string::npos);
}

}  // namespace
}  // namespace tovrik

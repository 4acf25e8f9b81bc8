// SPDX-License-Identifier: GPL-3.0-or-later
// --history: the window of days, the figures summed from the fixture's job logs, the text view
// with its chart, the JSON document and the run as the driver calls it.

#include "read/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "history_fixture.h"
#include "test_support.h"
#include "views/history_view.h"

namespace tovrik {
namespace {

using testing::kHistoryNow;
using testing::kWindowStart;
using testing::TempDir;

// Seconds in one UTC day; the UTC window's day starts step by this much.
constexpr int64_t kDay = 86400;

// The projects attached to the host as readHistory gets them. The second has an empty name, so it
// is shown by the host part of its URL. The third has no job log in the fixture, so it never gets
// a ProjectHistory.
const std::vector<Project> kProjects = {
    {"http://alpha.example.org/alpha/", "Alpha@Home", false, false},
    {"https://beta.example.net/", "", false, false},
    {"http://gamma.example.com/", "Gamma", false, false},
};

// Writes the fixture's job logs into dir and reads them over the given number of UTC days ending
// with kHistoryNow. Anything the reader writes to err fails the calling test, but the history is
// still returned so the test's own checks run too.
History fixtureHistory(const TempDir& dir, const std::string& filter = "", int days = 7) {
    testing::writeHistoryFixture(dir);
    std::ostringstream err;
    History history =
        readHistory(dir.path(), kProjects, filter, dayStarts(kHistoryNow, days, true), true, err);
    EXPECT_EQ(err.str(), "");
    return history;
}

// Keeps only each day's task count, so a whole row of days compares in one expectation.
std::vector<uint64_t> tasksPerDay(const std::vector<Figures>& days) {
    std::vector<uint64_t> tasks;
    for (const Figures& day : days) tasks.push_back(day.tasks);
    return tasks;
}

TEST(HistoryFigures, EachProjectAndTheHostOverTheWindow) {
    const TempDir dir;
    const History history = fixtureHistory(dir);
    ASSERT_EQ(history.projects.size(), 3u);  // Gamma has no job log

    const ProjectHistory& alpha = history.projects[0];
    EXPECT_EQ(alpha.source.project, "Alpha@Home");
    EXPECT_EQ(alpha.total.tasks, 4u);
    EXPECT_EQ(alpha.total.elapsed, 3300.0);
    EXPECT_EQ(alpha.total.cpu, 2700.0);
    // Means come back as optionals; here 3300 s over 4 tasks gives 825.
    EXPECT_EQ(*meanElapsed(alpha.total), 825.0);
    // 500/1000, 900/2000, 300/300; the task without an elapsed time has no efficiency.
    EXPECT_DOUBLE_EQ(*meanEfficiency(alpha.total), (0.5 + 0.45 + 1.0) / 3);
    // 1000/1000, 2000/1000, 0/4000; the task without an estimate has no ratio.
    EXPECT_DOUBLE_EQ(*meanEstimateRatio(alpha.total), 1.0);
    // Index 0 is the window's first day and index 6 is today; Alpha's four tasks fall on days 0,
    // 2, 2 and 6.
    EXPECT_EQ(tasksPerDay(alpha.days), (std::vector<uint64_t>{1, 0, 2, 0, 0, 0, 1}));

    const ProjectHistory& beta = history.projects[1];
    EXPECT_EQ(beta.source.project, "beta.example.net");
    EXPECT_EQ(beta.total.tasks, 2u);
    EXPECT_EQ(beta.total.elapsed, 700.5);
    EXPECT_EQ(beta.total.cpu, 350.25);
    EXPECT_DOUBLE_EQ(*meanEfficiency(beta.total), 0.5);
    EXPECT_DOUBLE_EQ(*meanEstimateRatio(beta.total), 0.75);
    EXPECT_EQ(tasksPerDay(beta.days), (std::vector<uint64_t>{0, 0, 0, 2, 0, 0, 0}));

    const ProjectHistory& delta = history.projects[2];
    // A job log with no attached project still counts, named by its file name and with an empty
    // master URL.
    EXPECT_EQ(delta.source.project, "job_log_old.example.com_delta.txt");
    EXPECT_EQ(delta.source.master_url, "");
    EXPECT_EQ(delta.total.tasks, 2u);
    EXPECT_EQ(delta.total.elapsed, 30.0);
    EXPECT_EQ(tasksPerDay(delta.days), (std::vector<uint64_t>{0, 0, 0, 0, 0, 0, 2}));

    // The host totals add up the three projects: 4 + 2 + 2 tasks, 3300 + 700.5 + 30 s elapsed and
    // 2700 + 350.25 + 15 s of CPU.
    EXPECT_EQ(history.total.tasks, 8u);
    EXPECT_EQ(history.total.elapsed, 4030.5);
    EXPECT_EQ(history.total.cpu, 3065.25);
    // The mean is over the seven tasks that have a value, not over the project means: Alpha adds
    // 1.95 from three tasks, while beta and the old log add 1.0 from two tasks each.
    EXPECT_DOUBLE_EQ(*meanEfficiency(history.total), (1.95 + 1.0 + 1.0) / 7);
    EXPECT_DOUBLE_EQ(*meanEstimateRatio(history.total), (3.0 + 1.5 + 2.0) / 7);
    EXPECT_EQ(tasksPerDay(history.total_days), (std::vector<uint64_t>{1, 0, 2, 2, 0, 0, 3}));
    // Counts the fixture lines the reader left out of every figure; the JSON view reports this
    // count as skipped_lines.
    EXPECT_EQ(history.skipped, 5u);
}

// The filter matches a project's shown name, its URL or its job log's file name. A project in
// kProjects without a job log never shows, even when it matches.
TEST(HistoryFigures, ProjectFilterOnNameUrlOrFileName) {
    const struct {
        const char* filter;
        std::vector<std::string> shown;
    } cases[] = {
        {"Alpha@", {"Alpha@Home"}},
        {"https://beta", {"beta.example.net"}},
        {"old.example.com", {"job_log_old.example.com_delta.txt"}},
        {"example", {"Alpha@Home", "beta.example.net", "job_log_old.example.com_delta.txt"}},
        {"ALPHA@", {"Alpha@Home"}},  // letters of either case alike, as -t takes it
        {"gamma", {}},               // attached, but without a job log
    };
    // Each case gets a fresh directory, so every read sees only the fixture.
    for (const auto& c : cases) {
        const TempDir dir;
        const History history = fixtureHistory(dir, c.filter);
        std::vector<std::string> shown;
        for (const ProjectHistory& project : history.projects)
            shown.push_back(project.source.project);
        EXPECT_EQ(shown, c.shown) << c.filter;
    }
}

// A default Figures has no tasks, and every mean is then an empty optional rather than a division
// by zero.
TEST(HistoryFigures, NoTaskGivesNoMeans) {
    const Figures none;
    EXPECT_FALSE(meanElapsed(none));
    EXPECT_FALSE(meanEfficiency(none));
    EXPECT_FALSE(meanEstimateRatio(none));
}

TEST(HistoryDays, UtcDaysEndWithToday) {
    // Seven days give eight bounds: the start of each day plus the end of today. Day i is the
    // half-open range from starts[i] to starts[i + 1].
    const auto starts = dayStarts(kHistoryNow, 7, true);
    ASSERT_EQ(starts.size(), 8u);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], kWindowStart + static_cast<int64_t>(i) * kDay);
    // One second before the epoch belongs to the day starting at -kDay, so the day start is
    // rounded down, not toward zero. A time exactly at midnight starts its own day, as the next
    // check shows.
    EXPECT_EQ(dayStarts(-1, 1, true), (std::vector<int64_t>{-kDay, 0}));
    EXPECT_EQ(dayStarts(kWindowStart, 1, true),
              (std::vector<int64_t>{kWindowStart, kWindowStart + kDay}));

    // dayIndex keeps the ranges half-open: the window's first second is day 0 and its last second
    // is day 6. The end bound itself has no day, and neither does any time before the window.
    EXPECT_FALSE(dayIndex(starts, kWindowStart - 1));
    EXPECT_EQ(dayIndex(starts, kWindowStart), 0u);
    EXPECT_EQ(dayIndex(starts, kWindowStart + kDay - 1), 0u);
    EXPECT_EQ(dayIndex(starts, kWindowStart + kDay), 1u);
    EXPECT_EQ(dayIndex(starts, starts.back() - 1), 6u);
    EXPECT_FALSE(dayIndex(starts, starts.back()));
}

// Sets TZ for one test and puts it back.
class LocalZone {
  public:
    // Keeps any TZ already set, then sets the new zone and calls tzset so that local-time
    // conversions in the test see it.
    explicit LocalZone(const char* zone) {
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts the old TZ back, or removes it when there was none. It calls tzset again so later tests
    // run in the zone they started with.
    ~LocalZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Empty when TZ was unset, which the destructor tells apart from a TZ that was set to an empty
    // string.
    std::optional<std::string> saved_;
};

TEST(HistoryDays, LocalDaysFollowSummerTime) {
    const LocalZone zone("Europe/Berlin");
    // 2026-03-30T12:00:00Z; summer time began on 2026-03-29 at 02:00 CET.
    const auto starts = dayStarts(1774872000, 3, false);
    // With local days each start is local midnight, so the gaps are 86400, 82800 and 86400
    // seconds: the day on which clocks go forward is 23 hours long.
    EXPECT_EQ(starts, (std::vector<int64_t>{
                          1774652400,  // 2026-03-28 00:00 CET = 03-27 23:00 UTC
                          1774738800,  // 2026-03-29 00:00 CET
                          1774821600,  // 2026-03-30 00:00 CEST, 23 hours later
                          1774908000,  // 2026-03-31 00:00 CEST
                      }));
}

// Durations round to the nearest second and gain a day count from 86400 s on. Negative values keep
// a leading minus, and values too large to show give "-". For example, 1e6 s is 11 days (950400 s)
// plus 49600 s, which is 13:46:40.
TEST(HistoryView, Durations) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},        {59.5, "0:01:00"},      {3661, "1:01:01"},
        {86399.4, "23:59:59"}, {86400, "1d 00:00:00"}, {1e6, "11d 13:46:40"},
        {-5, "-0:00:05"},      {1e300, "-"},           {-DBL_MAX, "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(historyDuration(c.seconds), c.text) << c.seconds;
}

TEST(HistoryView, TextOfTheFixture) {
    const TempDir dir;
    std::ostringstream out;
    ChartStyle style;
    style.height = 1;
    style.blocks = false;
    // The charts have one ASCII row, and each day's mark is chosen by its count against the
    // chart's top value. With a top of 2, one task is ":" and two are "#"; under All projects,
    // with a top of 3, one is ".", two ":" and three "#". The totals show 4030.5 s rounding up to
    // 1:07:11 and 3.95 / 7 giving 56.4 %.
    printHistory(out, fixtureHistory(dir), style);
    EXPECT_EQ(out.str(),
              "Tasks finished from 2026-12-07 to 2026-12-13 (7 days, UTC)\n"
              "\n"
              "Alpha@Home\n"
              "  Tasks finished     : 4\n"
              "  Elapsed time       : 0:55:00 in all, 0:13:45 per task\n"
              "  CPU efficiency     : 65.0 %\n"
              "  Elapsed / estimate : 1.00\n"
              "  Tasks per day      : at most 2\n"
              "    2 +: #   :\n"
              "    0 +-------\n"
              "       07    13\n"
              "\n"
              "beta.example.net\n"
              "  Tasks finished     : 2\n"
              "  Elapsed time       : 0:11:41 in all, 0:05:50 per task\n"
              "  CPU efficiency     : 50.0 %\n"
              "  Elapsed / estimate : 0.75\n"
              "  Tasks per day      : at most 2\n"
              "    2 +   #\n"
              "    0 +-------\n"
              "       07    13\n"
              "\n"
              "job_log_old.example.com_delta.txt\n"
              "  Tasks finished     : 2\n"
              "  Elapsed time       : 0:00:30 in all, 0:00:15 per task\n"
              "  CPU efficiency     : 50.0 %\n"
              "  Elapsed / estimate : 1.00\n"
              "  Tasks per day      : at most 2\n"
              "    2 +      #\n"
              "    0 +-------\n"
              "       07    13\n"
              "\n"
              "All projects\n"
              "  Tasks finished     : 8\n"
              "  Elapsed time       : 1:07:11 in all, 0:08:24 per task\n"
              "  CPU efficiency     : 56.4 %\n"
              "  Elapsed / estimate : 0.93\n"
              "  Tasks per day      : at most 3\n"
              "    3 +. ::  #\n"
              "    0 +-------\n"
              "       07    13\n");
}

TEST(HistoryView, TheDayChartIndented) {
    const TempDir dir;
    const History week = fixtureHistory(dir);
    ChartStyle style;
    style.height = 2;
    // With two rows and a top of 3, the lower row holds counts up to 1.5. Day 0's single task
    // fills part of it; days 2 and 3 fill it and put a partial block in the upper row; day 6 fills
    // both rows.
    EXPECT_EQ(dayChart(week, week.total_days, style),
              (std::vector<std::string>{"    3 ┤  ▃▃  █", "      │▆ ██  █", "    0 └───────",
                                        "       07    13"}));
    // 45 days fit 80 columns with the indent; at 30 columns the oldest give way.
    const History long_window = fixtureHistory(dir, "", 45);
    style.blocks = false;
    const auto rows = dayChart(long_window, long_window.total_days, style);
    ASSERT_EQ(rows.size(), 4u);
    // With the default width the axis has one column for each of the 45 days.
    EXPECT_EQ(rows[2], "    0 +" + std::string(45, '-'));
    style.width = 30;
    // The expected axis keeps 30 - 4 - 4 = 22 day columns.
    EXPECT_EQ(dayChart(long_window, long_window.total_days, style)[2],
              "    0 +" + std::string(30 - 4 - 4, '-'));
}

TEST(HistoryView, NothingRecorded) {
    const TempDir dir;
    std::ostringstream err, out;
    // No fixture is written, so the directory has no job log and the text view prints one line
    // instead of any project block.
    printHistory(out,
                 readHistory(dir.path(), kProjects, "", dayStarts(kHistoryNow, 7, true), true, err),
                 ChartStyle{});
    EXPECT_EQ(out.str(), "no finished tasks recorded\n");
}

TEST(HistoryJson, FiguresPerProjectAndPerUtcDay) {
    const TempDir dir;
    std::ostringstream out;
    // The document gives means as fractions, not percents, and each per_day entry carries its date
    // and its start in epoch seconds.
    printHistoryJson(out, fixtureHistory(dir));
    const auto doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc["days"], 7);
    EXPECT_EQ(doc["first_day"], "2026-12-07");
    EXPECT_EQ(doc["last_day"], "2026-12-13");
    EXPECT_EQ(doc["skipped_lines"], 5);
    ASSERT_EQ(doc["projects"].size(), 3u);
    const auto& alpha = doc["projects"][0];
    EXPECT_EQ(alpha["project"], "Alpha@Home");
    EXPECT_EQ(alpha["project_url"], "http://alpha.example.org/alpha/");
    EXPECT_EQ(alpha["job_log"], "job_log_alpha.example.org_alpha.txt");
    EXPECT_EQ(alpha["tasks"], 4);
    EXPECT_EQ(alpha["elapsed_seconds"], 3300.0);
    EXPECT_EQ(alpha["mean_elapsed_seconds"], 825.0);
    EXPECT_EQ(alpha["cpu_seconds"], 2700.0);
    EXPECT_DOUBLE_EQ(alpha["mean_cpu_efficiency"].get<double>(), 0.65);
    EXPECT_DOUBLE_EQ(alpha["mean_elapsed_to_estimate"].get<double>(), 1.0);
    ASSERT_EQ(alpha["per_day"].size(), 7u);
    // Alpha's day 2 holds the 2000 s and 300 s tasks. That gives 2300 s elapsed and an efficiency
    // of (0.45 + 1.0) / 2 = 0.725. The ratio is 2000 / 1000 = 2.0, since the 300 s task has no
    // estimate.
    const auto& dec09 = alpha["per_day"][2];
    EXPECT_EQ(dec09["date"], "2026-12-09");
    EXPECT_EQ(dec09["start"], kWindowStart + 2 * kDay);
    EXPECT_EQ(dec09["tasks"], 2);
    EXPECT_EQ(dec09["elapsed_seconds"], 2300.0);
    EXPECT_DOUBLE_EQ(dec09["mean_cpu_efficiency"].get<double>(), 0.725);
    EXPECT_EQ(dec09["mean_elapsed_to_estimate"], 2.0);
    const auto& dec08 = alpha["per_day"][1];
    // A day without tasks has a count of 0 but null means, as the means of a Figures with no tasks
    // are empty.
    EXPECT_EQ(dec08["tasks"], 0);
    EXPECT_TRUE(dec08["mean_elapsed_seconds"].is_null());
    EXPECT_TRUE(dec08["mean_cpu_efficiency"].is_null());
    const auto& delta = doc["projects"][2];
    // The log without an attached project has a null project_url, not an empty string.
    EXPECT_TRUE(delta["project_url"].is_null());
    EXPECT_EQ(delta["job_log"], "job_log_old.example.com_delta.txt");
    EXPECT_EQ(doc["total"]["tasks"], 8);
    EXPECT_EQ(doc["total"]["elapsed_seconds"], 4030.5);
    EXPECT_EQ(doc["total"]["per_day"][6]["tasks"], 3);
    EXPECT_EQ(doc["total"]["per_day"][6]["date"], "2026-12-13");
}

}  // namespace
}  // namespace tovrik

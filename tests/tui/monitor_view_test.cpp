// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace tovrik {

// Lets googletest print a ScreenRow in a failure message as {row, role number, "text"}; it has to
// sit in namespace tovrik so that argument-dependent lookup finds it.
void PrintTo(const ScreenRow& row, std::ostream* out) {
    *out << "{" << row.row << ", " << static_cast<int>(row.role) << ", \"" << row.text << "\"}";
}

namespace {

constexpr int64_t kNow = 1700000000;  // Tue Nov 14 22:13:20 UTC 2023

// TZ is set to UTC before each test, so the dates and times in the expected rows do not depend on
// the host's zone.
class MonitorView : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// A list from a compact description: 'P' in progress, a digit a record in that state that is
// not in progress, 'n' state -1. The spare record stays empty.
WorkunitList listOf(const std::string& records) {
    // The list starts with its spare record, and each character of the description adds one record
    // in front of it.
    WorkunitList list;
    for (const char kind : records) {
        wu record = newWu();
        // The number is the count of records made so far, so "P3PP" gives wu_P0, wu_31, wu_P2 and
        // wu_P3.
        record.name = std::string("wu_") + kind + std::to_string(workunitCount(list));
        if (kind == 'P') {
            record.in_progress = true;
            record.state = 2;
        } else {
            // A digit becomes its state number, so '5' gives state 5, and 'n' gives -1.
            record.state = kind == 'n' ? -1 : kind - '0';
        }
        // Inserting before end() - 1 keeps the spare record last.
        list.records.insert(list.records.end() - 1, record);
    }
    return list;
}

// Each case gives the records, the number of slots, the positions expected and whether a problem
// is reported; for example, "2P5P" with 2 slots gives positions 1 and 3, and "" with 1 slot
// reaches the spare record at once and is a problem.
TEST_F(MonitorView, EntriesAreTheRecordsInProgressInListOrder) {
    struct Case {
        const char* records;
        int32_t slots;
        std::vector<size_t> positions;
        bool problem;
    };
    const Case cases[] = {
        {"", 0, {}, false},         {"P2", 0, {}, false},     {"P", 1, {0}, false},
        {"2P5P", 2, {1, 3}, false}, {"27n4P", 1, {4}, false},  // other states are passed over
        {"P0", 1, {0}, false},  // a state 0 after the last entry is not met
        {"0P", 1, {}, true},    // a record given no state comes first
        {"P3", 2, {}, true},    // the walk reaches the spare record
        {"", 1, {}, true},
    };
    for (const Case& test : cases) {
        const MonitorEntries entries = selectEntries(listOf(test.records), test.slots);
        EXPECT_EQ(entries.positions, test.positions) << test.records << " / " << test.slots;
        EXPECT_EQ(entries.problem, test.problem) << test.records << " / " << test.slots;
    }
}

// A record counts as in progress by its in_progress mark alone, even when its state is 0.
TEST_F(MonitorView, ARecordInProgressCountsWhateverItsStateAndTheSpareRecordNever) {
    WorkunitList list = listOf("P");
    list.records[0].state = 0;  // "in progress" is the reader's mark, not a state code
    EXPECT_EQ(selectEntries(list, 1).positions, std::vector<size_t>{0});
    // An active task whose result is missing from the state file lands in the spare record.
    list.records.back().in_progress = true;
    // With 2 slots but only one real record in progress, the spare record is counted as in
    // progress and the walk reports a problem.
    EXPECT_TRUE(selectEntries(list, 2).problem);
}

// Expected values: 3725.9 s of CPU is shown truncated as 1:02:05; at 25 % the remaining time is
// 3725.9 × 75 / 25 = 11177.7 s, shown as 3:06:17; the completion time is kNow + 11177 s, which is
// 01:19:37 on the next day.
TEST_F(MonitorView, OneBlockFromRowTwo) {
    WorkunitList list = listOf("P");
    wu& record = list.records[0];
    record.name = "wu_one";
    record.app_name = "setiathome_v8";
    record.app_version = "800";
    record.cpu_used = 3725.9f;
    record.current_progress = 25;
    record.report_deadline = 1900000000;
    const std::vector<ScreenRow> expected = {
        {0, RowRole::kTitle, "The current status of in progress workunits"},
        {2, RowRole::kBlock, "Name                 : wu_one"},
        {3, RowRole::kBlock, "Application          : setiathome_v8"},
        {4, RowRole::kBlock, "App Version          : 800"},
        {5, RowRole::kBlock, "Progress             : 25.00%"},
        {6, RowRole::kBlock, "Wu Started           : Thu Jan 01 00:00:00 UTC 1970"},
        {7, RowRole::kBlock, "CPU Time             : 1:02:05"},
        {8, RowRole::kBlock, "Est. Time Remaining  : 3:06:17"},
        {9, RowRole::kBlock, "Est. Completion Time : Wed Nov 15 01:19:37 UTC 2023"},
        {10, RowRole::kBlock, "Report Deadline      : Sun Mar 17 17:46:40 UTC 2030"},
        {13, RowRole::kPlain, "Press q to exit"},
    };
    EXPECT_EQ(monitorRows(list, selectEntries(list, 1), false, kNow), expected);
}

// The blocks start at rows 2, 14 and 26, twelve rows apart; the last prompt is at 26 + 11 = 37;
// and the rows are the title plus ten rows for each entry (nine block rows and a prompt).
TEST_F(MonitorView, EachEntryTakesTwelveRows) {
    const WorkunitList list = listOf("P3PP");
    const auto rows = monitorRows(list, selectEntries(list, 3), false, kNow);
    std::vector<std::pair<int, std::string>> names, prompts;
    for (const ScreenRow& row : rows) {
        if (row.text.rfind("Name ", 0) == 0) names.emplace_back(row.row, row.text.substr(23));
        if (row.text == "Press q to exit") prompts.emplace_back(row.row, row.text);
    }
    const std::vector<std::pair<int, std::string>> expected_names = {
        {2, "wu_P0"}, {14, "wu_P2"}, {26, "wu_P3"}};
    EXPECT_EQ(names, expected_names);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[2].first, 37);
    EXPECT_EQ(rows.size(), 1 + 3 * 10u);
}

// Each case sets CPU time and progress and checks the CPU, remaining and completion rows, at
// indexes 6, 7 and 8 of the 11 rows.
TEST_F(MonitorView, TimesOfABlock) {
    struct Case {
        float cpu_used, progress;
        const char* cpu_text;
        const char* remaining;
        const char* completion;
    };
    // An enormous CPU time shows "unknown" in all three rows; at 0 % the remaining time is 0:00:00
    // and completion is kNow itself.
    const Case cases[] = {
        {3600, 50, "1:00:00", "1:00:00", "Tue Nov 14 23:13:20 UTC 2023"},
        // A hair below zero left: the truncated sum is the second before.
        {3600, 100, "1:00:00", "0:00:00", "Tue Nov 14 22:13:19 UTC 2023"},
        {0, 0, "0:00:00", "0:00:00", "Tue Nov 14 22:13:20 UTC 2023"},
        {1e30f, 0, "unknown", "unknown", "unknown"},
    };
    for (const Case& test : cases) {
        WorkunitList list = listOf("P");
        list.records[0].cpu_used = test.cpu_used;
        list.records[0].current_progress = test.progress;
        const auto rows = monitorRows(list, selectEntries(list, 1), false, kNow);
        ASSERT_EQ(rows.size(), 11u);
        EXPECT_EQ(rows[6].text, std::string("CPU Time             : ") + test.cpu_text);
        EXPECT_EQ(rows[7].text, std::string("Est. Time Remaining  : ") + test.remaining);
        EXPECT_EQ(rows[8].text, std::string("Est. Completion Time : ") + test.completion);
    }
}

// With 600 s of CPU at 25 %, the remaining time is 600 × 75 / 25 = 1800 s, so a deadline of kNow +
// 1799 is late and one of kNow + 1800 is not.
TEST_F(MonitorView, CompletionAfterTheDeadlineIsMarkedLate) {
    struct Case {
        int64_t deadline;
        float progress;
        RowRole role;
    };
    const Case cases[] = {
        {kNow + 1799, 25, RowRole::kLate},   // done 1800 s from now
        {kNow + 1800, 25, RowRole::kBlock},  // done on the deadline's second
        {kNow - 5, 100, RowRole::kLate},    {0, 25, RowRole::kBlock},  // no deadline given
        {kNow - 5, 0, RowRole::kBlock},  // no estimate at 0 %, though it reads ~2000 years
    };
    for (const Case& test : cases) {
        WorkunitList list = listOf("P");
        list.records[0].cpu_used = 600;
        list.records[0].current_progress = test.progress;
        list.records[0].report_deadline = test.deadline;
        const auto rows = monitorRows(list, selectEntries(list, 1), false, kNow);
        ASSERT_EQ(rows.size(), 11u);
        // Rows 1 to 9 are the block rows; only index 8, the completion row, may take the late
        // role.
        for (size_t i = 1; i <= 9; ++i)
            EXPECT_EQ(rows[i].role, i == 8 ? test.role : RowRole::kBlock)
                << "row " << rows[i].row << ", deadline " << test.deadline;
    }
}

// The flag that the client is stopped changes only the title; every row after it must be the same,
// whether there are 0 or 1 slots.
TEST_F(MonitorView, TitleSaysWhenTheClientIsNotRunning) {
    const WorkunitList list = listOf("");
    for (const MonitorEntries& entries : {selectEntries(list, 0), selectEntries(list, 1)}) {
        const auto running = monitorRows(list, entries, false, kNow);
        const auto stopped = monitorRows(list, entries, true, kNow);
        EXPECT_EQ(running.front(),
                  (ScreenRow{0, RowRole::kTitle, "The current status of in progress workunits"}));
        EXPECT_EQ(stopped.front(),
                  (ScreenRow{0, RowRole::kTitle,
                             "The current status of in progress workunits  (BOINC client not "
                             "running)"}));
        EXPECT_EQ(std::vector(running.begin() + 1, running.end()),
                  std::vector(stopped.begin() + 1, stopped.end()));
    }
}

// With 0 slots nothing is selected, so only the title is shown, even though a record is in
// progress.
TEST_F(MonitorView, NoTasksShowOnlyTheTitle) {
    const WorkunitList list = listOf("P5");
    EXPECT_EQ(monitorRows(list, selectEntries(list, 0), false, kNow).size(), 1u);
}

// In the problem layout the two messages are at rows 10 and 11, the prompt at row 13, and there
// are no block rows.
TEST_F(MonitorView, ProblemCase) {
    const WorkunitList list = listOf("0P");
    const std::vector<ScreenRow> expected = {
        {0, RowRole::kTitle, "The current status of in progress workunits"},
        {10, RowRole::kPlain, "Problem displaying current workunit"},
        {11, RowRole::kPlain,
         "This may clear in a little while so either wait or quit and try again later."},
        {13, RowRole::kPlain, "Press q to exit"},
    };
    EXPECT_EQ(monitorRows(list, selectEntries(list, 1), false, kNow), expected);
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::listOf;

constexpr int64_t kNow = 1797088493;  // Sat Dec 12 15:14:53 UTC 2026
// Passed to printWorkunits as its clock, so completion estimates come out the same on every run.
int64_t fixedClock() {
    return kNow;
}

// States 4 and 5 get full progress. Every record shares one deadline and one final cpu time, so
// the blocks differ only by name, state and progress.
wu record(const char* name, int32_t state) {
    wu result = newWu();
    result.name = name;
    result.app_name = "setiathome_v8";
    result.app_version = "800";
    result.state = state;
    result.report_deadline = 1797693325;
    if (state == 4 || state == 5) result.current_progress = 100;
    result.final_cpu_time = 1234.5f;
    return result;
}

// 25% progress after 600 s of cpu gives 600 / 0.25 − 600 = 1800 s remaining: the 0:30:00 in
// kRunningBlock, with completion 30 minutes after kNow.
wu running(const char* name) {
    wu result = record(name, 2);
    result.in_progress = true;
    result.current_progress = 25;
    result.cpu_used = 600;
    result.start_time = 1797080000;
    return result;
}

std::string report(const WorkunitList& list, int progress, int summary) {
    std::ostringstream out;
    printWorkunits(out, list, progress, summary, fixedClock);
    return out.str();
}

const char* const kRunningBlock =
    "Name                 : run\n"
    "Application          : setiathome_v8\n"
    "App Version          : 800\n"
    "State                : In Progress\n"
    "Progress             : 25.00%\n"
    "Wu Started           : Sat Dec 12 12:53:20 UTC 2026\n"
    "Est. Time Remaining  : 0:30:00\n"
    "Est. Completion Time : Sat Dec 12 15:44:53 UTC 2026\n"
    "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n";

// A finished record prints its progress without a percent sign and its final cpu time with six
// decimals.
const char* const kFinishedBlock =
    "Name                 : done\n"
    "Application          : setiathome_v8\n"
    "App Version          : 800\n"
    "State                : Finished\n"
    "Progress             : 100.00\n"
    "Final cpu            : 1234.500000\n"
    "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n";

// A ready record shows neither progress nor cpu time.
const char* const kReadyBlock =
    "Name                 : queued\n"
    "Application          : setiathome_v8\n"
    "App Version          : 800\n"
    "State                : Ready\n"
    "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n";

const char* const kSummary =
    "-------------------------------\n"
    "Summary info\n"
    "Total number of wu's Ready 1\n"
    "Total number of wu's Finished 1\n"
    "Total number of wu's In Progress 1\n"
    "-------------------------------\n";

// A progress argument of 1 keeps only in-progress records, and a summary argument of 1 appends the
// counts of the three states.
TEST(Report, ViewsAndSummary) {
    WorkunitList list = listOf({running("run"), record("done", 5), record("queued", 0)});
    spareRecord(list).state = 3;  // an orphan result's values: neither printed nor counted
    const std::string all = std::string("\n") + kRunningBlock + kFinishedBlock + kReadyBlock;
    EXPECT_EQ(report(list, 0, 0), all);
    EXPECT_EQ(report(list, 0, 1), all + kSummary);
    EXPECT_EQ(report(list, 1, 0), std::string("\n") + kRunningBlock);
    EXPECT_EQ(report(list, 1, 1), std::string("\n") + kRunningBlock + kSummary);
    EXPECT_EQ(report(list, 2, 0), all);  // only exactly 1 selects the in-progress view
}

// States 6 and 7 print like finished records but show the raw number as state, and -1 prints like
// a ready record. None of them is counted in the summary or shown in the in-progress view.
TEST(Report, StatesOutsideTheTableShowTheirNumber) {
    const WorkunitList list =
        listOf({record("aborted", 6), record("odd", -1), record("failed", 7)});
    EXPECT_EQ(report(list, 0, 1),
              "\n"
              "Name                 : aborted\nApplication          : setiathome_v8\n"
              "App Version          : 800\nState                : 6\n"
              "Progress             : 0.00\nFinal cpu            : 1234.500000\n"
              "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n"
              "Name                 : odd\nApplication          : setiathome_v8\n"
              "App Version          : 800\nState                : -1\n"
              "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n"
              "Name                 : failed\nApplication          : setiathome_v8\n"
              "App Version          : 800\nState                : 7\n"
              "Progress             : 0.00\nFinal cpu            : 1234.500000\n"
              "Report Deadline      : Sat Dec 19 15:15:25 UTC 2026\n\n"
              "-------------------------------\nSummary info\n"
              "Total number of wu's Ready 0\nTotal number of wu's Finished 0\n"
              "Total number of wu's In Progress 0\n-------------------------------\n");
    EXPECT_EQ(report(list, 1, 0), "\n");
}

// An empty list or an unnamed first record prints nothing, not even the summary, although a later
// record has a name.
TEST(Report, NothingWhenTheFirstRecordHasNoName) {
    EXPECT_EQ(report(WorkunitList{}, 0, 1), "");
    EXPECT_EQ(report(listOf({record("", 0), record("named", 0)}), 0, 1), "");
}

// These helpers give bare no start time and no cpu use, so it shows the epoch as start and a zero
// estimate, and completion equals the fixed clock. endless has cpu time but no progress, so both
// of its estimates are unknown.
TEST(Report, RunningRecordWithoutSlotDataAndBeyondDates) {
    wu bare = record("bare", 2);
    bare.in_progress = true;
    bare.current_progress = 0;
    wu endless = running("endless");
    endless.current_progress = 0;
    endless.cpu_used = 1e30f;
    const std::string text = report(listOf({bare, endless}), 1, 0);
    EXPECT_NE(text.find("Wu Started           : Thu Jan 01 00:00:00 UTC 1970\n"
                        "Est. Time Remaining  : 0:00:00\n"
                        "Est. Completion Time : Sat Dec 12 15:14:53 UTC 2026\n"),
              std::string::npos);
    EXPECT_NE(text.find("Est. Time Remaining  : unknown\nEst. Completion Time : unknown\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tovrik

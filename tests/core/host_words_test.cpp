// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/host_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/disk.h"

namespace tovrik {
namespace {

// A fixed current time, so that deferrals relative to it give exact countdown texts.
constexpr int64_t kNow = 1'800'000'000;

// Each flag alone, and the combinations the client writes together.
TEST(ProjectStatus, ManagerWordsInManagerOrder) {
    // Each case holds a label, the project, whether the client runs (nullopt: not known) and the
    // expected text.
    struct Case {
        const char* what;
        Project project;
        std::optional<bool> running;
        const char* text;
    };
    // Builds a default Project and applies the given setter, so each case names only the fields it
    // changes.
    const auto with = [](auto set) {
        Project p;
        set(p);
        return p;
    };
    // Parts are joined with ", " in the Manager's order: suspended, no new tasks, ended, detach,
    // pending request with its reason, request in progress, trickle, deferral. The deferral 47 *
    // 3600 + 723 s is 47 h 12 min 3 s, shown as "47:12:03" with hours not wrapped at 24. A
    // deferral already past adds nothing.
    const Case cases[] = {
        {"nothing", Project{}, true, ""},
        {"suspended", with([](Project& p) { p.suspended_via_gui = true; }), true,
         "Suspended by user"},
        {"no new tasks", with([](Project& p) { p.dont_request_more_work = true; }), true,
         "Won't get new tasks"},
        {"ended", with([](Project& p) { p.ended = true; }), true, "Project ended - OK to remove"},
        {"detach", with([](Project& p) { p.detach_when_done = true; }), true,
         "Will remove when tasks done"},
        {"pending", with([](Project& p) { p.sched_rpc_pending = 3; }), true,
         "Scheduler request pending, To fetch work"},
        {"pending, unknown code", with([](Project& p) { p.sched_rpc_pending = 99; }), true,
         "Scheduler request pending, Unknown reason"},
        {"in progress", with([](Project& p) { p.scheduler_rpc_in_progress = true; }), true,
         "Scheduler request in progress"},
        {"trickle", with([](Project& p) { p.trickle_up_pending = true; }), true,
         "Trickle up message pending"},
        {"deferred, running", with([](Project& p) { p.min_rpc_time = kNow + 47 * 3600 + 723; }),
         true, "Communication deferred 47:12:03"},
        {"deferral past", with([](Project& p) { p.min_rpc_time = kNow - 5; }), true, ""},
        {"deferred, stopped, failures", with([](Project& p) {
             // With the client not running, a future deferral is told as a count of failures
             // rather than as a countdown.
             p.min_rpc_time = kNow + 100;
             p.nrpc_failures = 3;
         }),
         false, "backed off after 3 failures"},
        {"deferred, no lockfile", with([](Project& p) {
             // A client whose running is unknown gets the same failure text, singular for one
             // failure.
             p.min_rpc_time = kNow + 100;
             p.nrpc_failures = 1;
         }),
         std::nullopt, "backed off after 1 failure"},
        {"the file's combination", with([](Project& p) {
             // Pending code 1 reads "Requested by user", and the in-progress part follows the
             // pending reason.
             p.dont_request_more_work = true;
             p.sched_rpc_pending = 1;
             p.scheduler_rpc_in_progress = true;
         }),
         true,
         "Won't get new tasks, Scheduler request pending, Requested by user, Scheduler request "
         "in progress"},
        {"all", with([](Project& p) {
             // The chained assignment sets all four flags to true.
             p.suspended_via_gui = p.dont_request_more_work = p.ended = p.detach_when_done = true;
             p.trickle_up_pending = true;
             p.sched_rpc_pending = 7;
             // 61 s ahead is shown as "00:01:01".
             p.min_rpc_time = kNow + 61;
         }),
         true,
         "Suspended by user, Won't get new tasks, Project ended - OK to remove, Will remove when "
         "tasks done, Scheduler request pending, Requested by project, Trickle up message "
         "pending, Communication deferred 00:01:01"},
    };
    // Each case's label is printed when it fails.
    for (const Case& c : cases)
        EXPECT_EQ(projectStatusText(c.project, c.running, kNow), c.text) << c.what;
}

// 100 of 150 is 66.666…%, shown rounded to two decimals as 66.67%.
TEST(ProjectStatus, ShareOverAllProjects) {
    EXPECT_EQ(shareText(100, 150), "100 (66.67%)");
    EXPECT_EQ(shareText(0, 0), "0 (0.00%)");  // a sum of 0 counts as 1
    EXPECT_DOUBLE_EQ(sharePercent(50, 200), 25);
}

// The retry countdown outranks the network mode, which outranks active or pending. Mode 3 suspends
// the transfer and mode 2 does not.
TEST(TransferStatus, RetryThenNetworkModeThenActivity) {
    Transfer upload;
    upload.is_upload = true;
    EXPECT_EQ(transferStatusText(upload, 2, kNow), "Upload: pending");
    upload.active = true;
    EXPECT_EQ(transferStatusText(upload, 2, kNow), "Upload: active");
    EXPECT_EQ(transferStatusText(upload, 3, kNow), "Upload: suspended - user request");
    // 3723 s is 1 h 2 min 3 s, so the retry countdown reads "01:02:03" even while mode 3 suspends
    // transfers.
    upload.next_request_time = kNow + 3723;
    EXPECT_EQ(transferStatusText(upload, 3, kNow), "Upload: retry in 01:02:03");
    Transfer download;
    // A known error code gets words.
    download.status = -161;
    EXPECT_EQ(transferStatusText(download, 2, kNow), "Download: failed - file not found");
    // An unknown error code is shown as its number.
    download.status = -12345;
    EXPECT_EQ(transferStatusText(download, 2, kNow), "Download: failed - error -12345");
}

// Progress is capped at 100%, a total of 0 gives "-", and a negative done count gives 0.00%.
TEST(Formats, ProgressSizeAndTime) {
    EXPECT_EQ(transferProgressText(1, 3), "33.33%");
    EXPECT_EQ(transferProgressText(2, 3), "66.66%");  // floored, as the Manager does
    EXPECT_EQ(transferProgressText(10, 5), "100.00%");
    EXPECT_EQ(transferProgressText(5, 0), "-");
    EXPECT_EQ(transferProgressText(-1, 5), "0.00%");
    // Sizes use binary units; below 1024 bytes the count has no decimals, and 1536 / 1024 gives
    // "1.50 KiB".
    EXPECT_EQ(sizeText(512), "512 bytes");
    EXPECT_EQ(sizeText(1536), "1.50 KiB");
    EXPECT_EQ(sizeText(3.25 * 1024 * 1024 * 1024), "3.25 GiB");
    EXPECT_EQ(sizeText(2.0 * 1024 * 1024 * 1024 * 1024), "2.00 TiB");
    // A negative or NaN size gives "-".
    EXPECT_EQ(sizeText(-1), "-");
    EXPECT_EQ(sizeText(std::numeric_limits<double>::quiet_NaN()), "-");
    EXPECT_EQ(sizePairText(512, 1000), "512/1000 bytes");
    // Both figures share one unit: 1258291.2 and 3565158.4 bytes are 1.2 and 3.4 MiB.
    EXPECT_EQ(sizePairText(1258291.2, 3565158.4), "1.20/3.40 MiB");
    // Zero elapsed time shows as "---"; whole days get a "d" prefix before hh:mm:ss.
    EXPECT_EQ(elapsedText(0), "---");
    EXPECT_EQ(elapsedText(3723), "01:02:03");
    EXPECT_EQ(elapsedText(2 * 86400 + 3723), "2d 01:02:03");
    EXPECT_EQ(hoursText(-5), "00:00:00");
    EXPECT_EQ(hoursText(1e300), "100000000:00:00");  // bounded, whatever the file says
    EXPECT_EQ(groupedNumber(1234567.891, 2), "1,234,567.89");
    EXPECT_EQ(groupedNumber(999, 0), "999");
    // The minus sign stays outside the grouping, and NaN gives "-".
    EXPECT_EQ(groupedNumber(-1234, 0), "-1,234");
    EXPECT_EQ(groupedNumber(std::nan(""), 0), "-");
}

// A binary gigabyte in bytes.
constexpr double kGiB = 1024.0 * 1024 * 1024;

// DiskPrefs fields are given positionally as gigabytes, percent and minimum free. The expected
// values follow used + free - minimum free, capped by the percent and gigabyte limits. With the
// defaults 1 + 50 - 0.1 = 50.9 GiB, which is below 90% of 100 GiB. With no limits it is 1 + 90 =
// 91 GiB. A minimum free above the free space gives 0, not a negative allowance.
TEST(DiskFormula, SmallestOfTheLimits) {
    struct Case {
        const char* what;
        DiskPrefs prefs;
        double total, free, used, allowed;
    };
    const Case cases[] = {
        {"defaults: 90% of the disk", {}, 100 * kGiB, 50 * kGiB, 1 * kGiB, 51 * kGiB - 0.1 * kGiB},
        {"defaults, disk nearly full: free space less the minimum",
         {},
         100 * kGiB,
         2 * kGiB,
         1 * kGiB,
         3 * kGiB - 0.1 * kGiB},
        {"percent", {0, 10, 0}, 100 * kGiB, 90 * kGiB, 0, 10 * kGiB},
        {"gigabytes", {5, 0, 0}, 100 * kGiB, 90 * kGiB, 0, 5 * kGiB},
        {"no limit at all", {0, 0, 0}, 100 * kGiB, 90 * kGiB, 1 * kGiB, 91 * kGiB},
        {"minimum free beyond the free space", {0, 0, 200}, 100 * kGiB, 90 * kGiB, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(allowedBytes(c.prefs, c.total, c.free, c.used), c.allowed) << c.what;
}

// Arguments are total, free, used and allowed. BOINC's free part is allowed - used = 20 GiB, the
// rest of the free space is 40 - 20 = 20 GiB, and others use 100 - 40 - 10 = 50 GiB.
TEST(DiskFormula, TheManagersPie) {
    const DiskSplit split = splitDisk(100 * kGiB, 40 * kGiB, 10 * kGiB, 30 * kGiB);
    EXPECT_DOUBLE_EQ(split.used_by_boinc, 10 * kGiB);
    EXPECT_DOUBLE_EQ(split.free_for_boinc, 20 * kGiB);
    EXPECT_DOUBLE_EQ(split.free_not_for_boinc, 20 * kGiB);
    EXPECT_DOUBLE_EQ(split.used_by_others, 50 * kGiB);
    // Over its allowance BOINC has nothing free; damaged figures give no negative part.
    const DiskSplit over = splitDisk(100 * kGiB, 40 * kGiB, 10 * kGiB, 5 * kGiB);
    // An allowance of 5 GiB below the 10 GiB used gives 0, not -5 GiB.
    EXPECT_DOUBLE_EQ(over.free_for_boinc, 0);
    // A negative total, NaN free space and a huge allowance still give parts of 0 rather than
    // negative or NaN ones.
    const DiskSplit odd = splitDisk(-1, std::nan(""), 5, 1e300);
    EXPECT_DOUBLE_EQ(odd.free_for_boinc, 0);
    EXPECT_DOUBLE_EQ(odd.used_by_others, 0);
}

}  // namespace
}  // namespace tovrik

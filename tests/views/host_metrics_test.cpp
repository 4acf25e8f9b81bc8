// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/host_metrics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "metrics_exposition.h"

namespace tovrik {
namespace {

// A fixed clock, so deferral times and transfer ages come out exact.
constexpr int64_t kNow = 1'800'000'000;

// Returns the value of the first sample with this name and exactly these labels, or "absent" when
// there is none, so a missing series is not mistaken for a zero.
std::string valueOf(const std::vector<testing::Sample>& samples, const std::string& name,
                    const std::map<std::string, std::string>& labels) {
    for (const testing::Sample& sample : samples)
        if (sample.name == name && sample.labels == labels) return sample.value;
    return "absent";
}

// A host with two projects both shown as A and three uploads of the first project. metrics() turns
// it into parsed exposition samples.
struct Host {
    WorkunitList list;
    Host() {
        Project a;
        a.master_url = "http://a.example/";
        a.name = "A";
        a.min_rpc_time = kNow + 100;
        a.nrpc_failures = 2;
        a.user_total_credit = 12.5;
        Project twin = a;  // the same shown name: one series stands for both
        twin.master_url = "http://b.example/";
        twin.nrpc_failures = 9;
        list.projects = {a, twin};
        Transfer up;
        up.project = 0;
        up.is_upload = true;
        up.first_request_time = kNow - 7200;
        // Its next request lies 50 s ahead, so it counts as a retry rather than pending, and its
        // 100 s age is not taken as the oldest.
        Transfer retry = up;
        retry.first_request_time = kNow - 100;
        retry.next_request_time = kNow + 50;
        Transfer failed = up;
        // Its nonzero status is the only difference from up, and it puts the transfer under
        // failed.
        failed.status = -161;
        failed.first_request_time = kNow - 99999;  // not pending: not the oldest
        list.transfers = {up, retry, failed};
    }
    std::vector<testing::Sample> metrics(std::optional<bool> running, const DiskReport* disk) {
        const TaskModel model = buildTaskModel(list, running, kNow);
        std::ostringstream out;
        printHostMetrics(out, model, TaskQuery{}, disk);
        return testing::parse(out.str());
    }
};

TEST(HostMetrics, ProjectsTransfersAndDiskWithBoundedSeries) {
    Host host;
    DiskReport disk;
    disk.usage.projects = {{0, 4096}, {1, 512}};
    disk.usage.boinc = 1024;
    disk.allowed = 1e9;
    const auto samples = host.metrics(true, &disk);
    // The expected 2 is the first project's count, not the twin's 9 and not their sum.
    EXPECT_EQ(valueOf(samples, "boinc_project_scheduler_failures", {{"project", "A"}}), "2");
    EXPECT_EQ(valueOf(samples, "boinc_project_credit", {{"project", "A"}, {"holder", "user"}}),
              "12.5");
    EXPECT_EQ(
        valueOf(samples, "boinc_project_deferred_until_timestamp_seconds", {{"project", "A"}}),
        "1800000100");
    const auto transfers = [&](const char* state) {
        return valueOf(samples, "boinc_transfers",
                       {{"project", "A"}, {"direction", "upload"}, {"state", state}});
    };
    EXPECT_EQ(transfers("pending"), "1");
    EXPECT_EQ(transfers("retry"), "1");
    EXPECT_EQ(transfers("failed"), "1");
    EXPECT_EQ(transfers("active"), "0");  // zeros stay, so no series vanishes
    // Only up is pending, so the oldest pending upload is 7200 s old; with no downloads, the
    // download series still shows 0.
    EXPECT_EQ(
        valueOf(samples, "boinc_transfer_oldest_pending_age_seconds", {{"direction", "upload"}}),
        "7200");
    EXPECT_EQ(
        valueOf(samples, "boinc_transfer_oldest_pending_age_seconds", {{"direction", "download"}}),
        "0");
    // Project 0's disk use is labelled with its shown name, and the client's own use goes under an
    // empty project label.
    EXPECT_EQ(valueOf(samples, "boinc_disk_used_bytes", {{"project", "A"}}), "4096");
    EXPECT_EQ(valueOf(samples, "boinc_disk_used_bytes", {{"project", ""}}), "1024");
    EXPECT_EQ(valueOf(samples, "boinc_disk_allowed_bytes", {}), "1000000000");
}

TEST(HostMetrics, NoDeferralWithoutARunningClient) {
    Host host;
    // A stopped client and one whose state is unknown both count as not running.
    for (const std::optional<bool> running : {std::optional<bool>(false), std::optional<bool>()}) {
        const auto samples = host.metrics(running, nullptr);
        EXPECT_EQ(
            valueOf(samples, "boinc_project_deferred_until_timestamp_seconds", {{"project", "A"}}),
            "0");
        // Without a DiskReport no allowed-bytes sample is written at all.
        EXPECT_EQ(valueOf(samples, "boinc_disk_allowed_bytes", {}), "absent");
    }
}

}  // namespace
}  // namespace tovrik

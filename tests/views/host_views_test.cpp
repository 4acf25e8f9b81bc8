// SPDX-License-Identifier: GPL-3.0-or-later
// The project, transfer and host views: their lines, fitting and documents.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "views/host_json.h"
#include "views/host_view.h"
#include "views/project_table.h"
#include "views/transfer_table.h"

namespace tovrik {
namespace {

// A fixed clock, so deferrals and retry times come out exact.
constexpr int64_t kNow = 1'800'000'000;

// Alpha's deferral lies 3723 s ahead, which reads 01:02:03. Its share of 100 against b's 50 gives
// 66.67 % and 33.33 %. b has no name, so the tables show it as b.example.
WorkunitList twoProjects() {
    WorkunitList list;
    Project a;
    a.master_url = "http://a.example/";
    a.name = "Alpha";
    a.user_name = "me";
    a.user_total_credit = 1234567.4;
    a.user_expavg_credit = 1234.567;
    a.resource_share = 100;
    a.dont_request_more_work = true;
    a.min_rpc_time = kNow + 3723;
    a.nrpc_failures = 3;
    Project b;
    b.master_url = "http://b.example/";
    b.resource_share = 50;
    list.projects = {a, b};
    return list;
}

TEST(ProjectTable, ManagerColumnsWhole) {
    const WorkunitList list = twoProjects();
    std::ostringstream out;
    // Credit is shown whole with thousands separators and the average with two decimals: 1234567.4
    // becomes 1,234,567 and 1234.567 becomes 1,234.57.
    printProjectTable(out, buildTaskModel(list, true, kNow), true, {});
    EXPECT_EQ(out.str(),
              "Project    Account  Team     Credit   Average         Share  Tasks  Status\n"
              "Alpha      me       -     1,234,567  1,234.57  100 (66.67%)  0      Won't get new "
              "tasks, Communication deferred 01:02:03\n"
              "b.example  -        -             0      0.00   50 (33.33%)  0      -\n"
              "\nProjects: 2\nCredit: 1,234,567 total, 1,234.57 average\nTasks: 0, 0 running\n");
}

TEST(ProjectTable, StoppedClientAndNarrowTerminal) {
    const WorkunitList list = twoProjects();
    std::ostringstream out;
    // The 60 in the style is the width the rows are cut to, as the displayWidth check below
    // confirms.
    printProjectTable(out, buildTaskModel(list, false, kNow), false, {true, 60, false, true});
    std::istringstream lines(out.str());
    std::string header, alpha;
    std::getline(lines, header);
    std::getline(lines, alpha);
    // The share loses its number and the status is cut to the width; the deferral of a
    // stopped client is told by its failures.
    EXPECT_NE(alpha.find("66.67%"), std::string::npos) << alpha;
    EXPECT_EQ(alpha.find("100 ("), std::string::npos) << alpha;
    EXPECT_NE(alpha.find("\u2026"), std::string::npos) << alpha;
    EXPECT_EQ(displayWidth(alpha), 60u);
    std::ostringstream whole;
    printProjectTable(whole, buildTaskModel(list, false, kNow), false, {});
    // A stopped client shows its deferral by the failure count instead of the time left.
    EXPECT_NE(whole.str().find("Won't get new tasks, backed off after 3 failures"),
              std::string::npos);
}

TEST(TransferTable, RowsAndTheEmptyLine) {
    WorkunitList list = twoProjects();
    std::ostringstream none;
    // With no transfers the table is a single line.
    printTransferTable(none, buildTaskModel(list, true, kNow), false, {});
    EXPECT_EQ(none.str(), "No file transfers.\n");
    Transfer up;
    up.project = 0;
    up.name = "result_0_r1";
    up.is_upload = true;
    // 1 MiB of 3 MiB moved gives 33.33 %. 90061 s is one day plus 3661 s, shown as 1d 01:01:01.
    // The next request 3723 s ahead reads as retry in 01:02:03.
    up.nbytes = 3 * 1024 * 1024;
    up.last_bytes_xferred = 1024 * 1024;
    up.time_so_far = 90061;
    up.num_retries = 4;
    up.next_request_time = kNow + 3723;
    list.transfers = {up};
    std::ostringstream out;
    printTransferTable(out, buildTaskModel(list, true, kNow), true, {});
    EXPECT_EQ(out.str(),
              "Project  File         Direction  Progress           Size      Elapsed  Retries  "
              "Status\n"
              "Alpha    result_0_r1  upload       33.33%  1.00/3.00 MiB  1d 01:01:01  4        "
              "Upload: retry in 01:02:03\n"
              "\nTransfers: 1 (1 upload retry)\n");
}

TEST(HostView, DiskSplitAndDocuments) {
    WorkunitList list = twoProjects();
    list.host.p_ncpus = 4;
    list.host.p_model = "CPU";
    list.client.network_request = 3;
    const TaskModel model = buildTaskModel(list, true, kNow);
    DiskReport disk;
    disk.usage.total = 100.0 * 1024 * 1024 * 1024;
    disk.usage.free = 40.0 * 1024 * 1024 * 1024;
    disk.usage.projects = {{1, 2048}, {0, 1024}};
    disk.allowed = 50.0 * 1024 * 1024 * 1024;
    // splitDisk takes the total, free, used and allowed bytes; the JSON checks below read its
    // free_available_to_boinc.
    disk.split = splitDisk(disk.usage.total, disk.usage.free, disk.usage.used(), disk.allowed);
    std::ostringstream out;
    printHostView(out, model, disk);
    const std::string text = out.str();
    EXPECT_NE(text.find("CPU                           4 \u00d7 CPU\n"), std::string::npos) << text;
    EXPECT_NE(text.find("network never"), std::string::npos);
    // 3.00 KiB is the two projects' 2048 + 1024 bytes.
    EXPECT_NE(text.find("used by BOINC                 3.00 KiB\n"), std::string::npos) << text;
    // b.example comes before Alpha here, matching both its place in usage.projects and its larger
    // use.
    EXPECT_NE(text.find("b.example                     2.00 KiB\nAlpha"), std::string::npos);

    std::ostringstream json;
    printHostJson(json, model, disk);
    const auto document = nlohmann::json::parse(json.str());
    EXPECT_EQ(document["client"]["run_mode"]["network"], "never");
    EXPECT_EQ(document["disk"]["projects"][0]["master_url"], "http://b.example/");
    // With 50 GiB allowed and only 3 KiB used, all 40 GiB of free space count as available.
    EXPECT_DOUBLE_EQ(document["disk"]["free_available_to_boinc"].get<double>(),
                     40.0 * 1024 * 1024 * 1024);

    std::ostringstream projects;
    printProjectsJson(projects, model);
    const auto p = nlohmann::json::parse(projects.str())["projects"][0];
    // In the JSON the status is an array of its parts. deferred_until is the absolute time kNow +
    // 3723 rather than a countdown, and the share percent is 100 / 150.
    EXPECT_EQ(p["status"],
              nlohmann::json({"Won't get new tasks", "Communication deferred 01:02:03"}));
    EXPECT_DOUBLE_EQ(p["deferred_until"].get<double>(), kNow + 3723);
    EXPECT_NEAR(p["resource_share_percent"].get<double>(), 66.667, 0.001);
}

}  // namespace
}  // namespace tovrik

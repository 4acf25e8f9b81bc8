// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's projects, transfers and host, the preference files and the disk walk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "read/disk_usage.h"
#include "read/prefs.h"
#include "read/state_reader.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

WorkunitList readList(const TempDir& dir, const std::string& xml) {
    WorkunitList list;
    std::ostringstream out, err;
    EXPECT_EQ(readStateFile(dir.write("client_state.xml", xml), dir.slots(), list, out, err),
              ReadStatus::kOk);
    return list;
}

const char* const kState = R"(<client_state>
<host_info>
    <domain_name>box</domain_name>
    <p_ncpus>8</p_ncpus>
    <p_model>Some CPU</p_model>
    <m_nbytes>17179869184.000000</m_nbytes>
    <coprocs>
<coproc_cuda>
   <count>2</count>
   <name>GeForce</name>
   <available_ram>1073741824</available_ram>
   <coproc_opencl><name>not this one</name></coproc_opencl>
</coproc_cuda>
<coproc><type>other</type><count>1</count><name>Generic</name></coproc>
    </coprocs>
</host_info>
<time_stats>
    <on_frac>0.5</on_frac>
    <active_frac>0.25</active_frac>
    <previous_uptime>3600</previous_uptime>
</time_stats>
<project>
    <master_url>http://a.example/</master_url>
    <project_name>A</project_name>
    <user_name>me</user_name>
    <user_total_credit>1234.5</user_total_credit>
    <resource_share>50.000000</resource_share>
    <nrpc_failures>3</nrpc_failures>
    <min_rpc_time>1800000000.5</min_rpc_time>
    <sched_rpc_pending>2</sched_rpc_pending>
    <host_venue>home</host_venue>
    <dont_request_more_work/>
   <scheduler_rpc_in_progress/>
    <ended/>
</project>
<file>
    <name>in_1</name>
    <nbytes>1000</nbytes>
    <status>0</status>
    <persistent_file_xfer>
        <num_retries>2</num_retries>
        <next_request_time>1800000100</next_request_time>
        <time_so_far>12.5</time_so_far>
        <last_bytes_xferred>100</last_bytes_xferred>
        <is_upload>0</is_upload>
        <file_xfer>
            <bytes_xferred>400</bytes_xferred>
            <xfer_speed>50</xfer_speed>
        </file_xfer>
    </persistent_file_xfer>
</file>
<file>
    <name>done_file</name>
    <nbytes>5</nbytes>
    <status>1</status>
</file>
<file>
    <name>out_1</name>
    <status>-161</status>
    <persistent_file_xfer><is_upload>1</is_upload></persistent_file_xfer>
</file>
<user_network_request>3</user_network_request>
<host_venue>work</host_venue>
<platform_name>x86_64-pc-linux-gnu</platform_name>
</client_state>
)";

TEST(HostRecords, ProjectsTransfersAndHostFromOnePass) {
    TempDir dir;
    const WorkunitList list = readList(dir, kState);
    ASSERT_EQ(list.projects.size(), 1u);
    const Project& p = list.projects[0];
    EXPECT_EQ(p.user_name, "me");
    EXPECT_DOUBLE_EQ(p.user_total_credit, 1234.5);
    EXPECT_DOUBLE_EQ(p.resource_share, 50);
    EXPECT_EQ(p.nrpc_failures, 3);
    EXPECT_DOUBLE_EQ(p.min_rpc_time, 1800000000.5);
    EXPECT_EQ(p.sched_rpc_pending, 2);
    EXPECT_EQ(p.host_venue, "home");
    EXPECT_TRUE(p.dont_request_more_work && p.scheduler_rpc_in_progress && p.ended);
    EXPECT_FALSE(p.suspended_via_gui || p.detach_when_done || p.trickle_up_pending);

    // Only files with a transfer are kept; a running transfer's own bytes are read.
    ASSERT_EQ(list.transfers.size(), 2u);
    const Transfer& in = list.transfers[0];
    EXPECT_EQ(in.name, "in_1");
    EXPECT_EQ(in.project, 0u);
    EXPECT_FALSE(in.is_upload);
    EXPECT_TRUE(in.active);
    EXPECT_EQ(in.num_retries, 2);
    EXPECT_DOUBLE_EQ(in.nbytes, 1000);
    EXPECT_DOUBLE_EQ(in.bytes_xferred, 400);
    EXPECT_DOUBLE_EQ(in.last_bytes_xferred, 100);
    const Transfer& out = list.transfers[1];
    EXPECT_EQ(out.name, "out_1");
    EXPECT_TRUE(out.is_upload);
    EXPECT_FALSE(out.active);
    EXPECT_EQ(out.status, -161);
    EXPECT_DOUBLE_EQ(out.nbytes, 0);  // not the file's before it

    const HostInfo& host = list.host;
    EXPECT_TRUE(host.present);
    EXPECT_EQ(host.domain_name, "box");
    EXPECT_EQ(host.p_ncpus, 8);
    ASSERT_EQ(host.gpus.size(), 2u);
    EXPECT_EQ(host.gpus[0].type, "NVIDIA");
    EXPECT_EQ(host.gpus[0].name, "GeForce");  // not its OpenCL block's
    EXPECT_EQ(host.gpus[0].count, 2);
    EXPECT_EQ(host.gpus[1].type, "other");
    EXPECT_DOUBLE_EQ(host.on_frac, 0.5);
    EXPECT_DOUBLE_EQ(host.connected_frac, -1);  // not given
    EXPECT_EQ(list.client.network_request, 3);
    EXPECT_EQ(list.client.host_venue, "work");
    EXPECT_EQ(list.client.platform_name, "x86_64-pc-linux-gnu");
}

TEST(Prefs, TheClientsLenientReading) {
    const std::string ok =
        "<global_preferences><disk_max_used_gb>5</disk_max_used_gb>"
        "<disk_max_used_pct>50</disk_max_used_pct></global_preferences>";
    PrefsFile file = parseGlobalPrefs(ok, "");
    EXPECT_TRUE(file.complete);
    EXPECT_FALSE(file.irregular);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 5);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_pct, 50);
    EXPECT_DOUBLE_EQ(file.prefs.min_free_gb, 0.1);

    // A global file without its end is discarded: the defaults.
    file = parseGlobalPrefs("<global_preferences><disk_max_used_gb>5</disk_max_used_gb>", "");
    EXPECT_FALSE(file.complete);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 0);
    // Junk before the root: the global file is not read.
    EXPECT_FALSE(parseGlobalPrefs("junk\n" + ok, "").complete);
    EXPECT_TRUE(parseGlobalPrefs("<?xml version=\"1.0\"?>\n" + ok, "").complete);

    const DiskPrefs defaults;
    // The override takes what it can: junk first, an element after a broken tag is lost.
    file = parseOverridePrefs(
        "junk line\n<global_preferences>\n<disk_max_used_gb>5</disk_max_used_gb\n"
        "<disk_max_used_pct>50</disk_max_used_pct>\n<disk_min_free_gb>2</disk_min_free_gb>\n"
        "</global_preferences>\n",
        defaults);
    EXPECT_TRUE(file.irregular);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 5);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_pct, 90);  // swallowed with the broken tag
    EXPECT_DOUBLE_EQ(file.prefs.min_free_gb, 2);
    // A misspelled end tag loses the rest.
    file = parseOverridePrefs(
        "<global_preferences><disk_max_used_gb>5</disk_max_used_gbb>"
        "<disk_min_free_gb>2</disk_min_free_gb></global_preferences>",
        defaults);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 0);
    EXPECT_DOUBLE_EQ(file.prefs.min_free_gb, 0.1);
    // A first line that looks like a tag but is none: the whole file is ignored.
    file = parseOverridePrefs(
        "<?xml version=\"1.0\"?>\n<global_preferences><disk_max_used_gb>5</disk_max_used_gb>"
        "</global_preferences>",
        defaults);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 0);
    // A venue in the override is skipped.
    file = parseOverridePrefs(
        "<global_preferences><venue name=\"home\"><disk_max_used_gb>9</disk_max_used_gb></venue>"
        "<disk_max_used_pct>20</disk_max_used_pct></global_preferences>",
        defaults);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 0);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_pct, 20);
}

TEST(Prefs, TheHostsVenueReplacesTheTopLevelFromTheDefaults) {
    const std::string text =
        "<global_preferences><disk_max_used_gb>5</disk_max_used_gb>"
        "<disk_min_free_gb>3</disk_min_free_gb>"
        "<venue name=\"home\"><disk_max_used_pct>30</disk_max_used_pct></venue>"
        "</global_preferences>";
    PrefsFile file = parseGlobalPrefs(text, "home");
    EXPECT_TRUE(file.found_venue);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 0);  // top-level values are not carried in
    EXPECT_DOUBLE_EQ(file.prefs.min_free_gb, 0.1);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_pct, 30);
    file = parseGlobalPrefs(text, "work");
    EXPECT_FALSE(file.found_venue);
    EXPECT_DOUBLE_EQ(file.prefs.max_used_gb, 5);

    // From a data directory: the project's venue applies when the host has none, and the
    // override wins for what it has; a broken file is named once.
    TempDir dir;
    dir.write("global_prefs.xml",
              "<global_preferences><source_project>http://a.example/"
              "</source_project>" +
                  text.substr(20));
    dir.write("global_prefs_override.xml",
              "<global_preferences><disk_min_free_gb>1</disk_min_free_gb>\n"
              "<disk_max_used_gb>7</disk_max_used_gb\n<disk_max_used_pct>40</disk_max_used_pct>"
              "</global_preferences>");
    Project project;
    project.master_url = "http://a.example/";
    project.host_venue = "home";
    std::ostringstream err;
    const PrefsInForce prefs = readPrefs(dir.path(), "", {project}, err);
    EXPECT_EQ(prefs.venue, "home");
    EXPECT_DOUBLE_EQ(prefs.prefs.max_used_pct, 30);  // its element went with the broken tag
    EXPECT_DOUBLE_EQ(prefs.prefs.max_used_gb, 7);
    EXPECT_DOUBLE_EQ(prefs.prefs.min_free_gb, 1);
    EXPECT_EQ(err.str(), "tovrik: " + dir.path() +
                             "/global_prefs_override.xml is not well-formed: read as the client "
                             "reads it\n");
}

TEST(DiskWalk, AllocatedBytesOfRegularFilesOnly) {
    TempDir dir;
    dir.write("projects/a.example/big", std::string(10000, 'x'));
    dir.write("projects/a.example/sub/small", "x");
    dir.write("client_state.xml", "<client_state/>");
    dir.write("slots/0/out", std::string(5000, 'y'));
    const std::string projects = dir.path() + "/projects/a.example";
    // A loop and a link to a file: neither is followed nor counted.
    ASSERT_EQ(symlink(projects.c_str(), (projects + "/sub/loop").c_str()), 0);
    ASSERT_EQ(symlink((projects + "/big").c_str(), (projects + "/link").c_str()), 0);
    const auto allocated = [](const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return static_cast<double>(info.st_blocks) * 512;
    };
    bool complete = false;
    EXPECT_DOUBLE_EQ(directoryBytes(projects, complete),
                     allocated(projects + "/big") + allocated(projects + "/sub/small"));
    EXPECT_TRUE(complete);

    WorkunitList list;
    Project project;
    project.master_url = "http://a.example/";
    list.projects = {project, Project{}};
    wu running;
    running.project = 0;
    running.slot = 0;
    running.active_task_state = 1;
    list.records.push_front(running);
    const DiskUsage usage = measureDisk(dir.path(), list);
    ASSERT_EQ(usage.projects.size(), 2u);
    EXPECT_EQ(usage.projects[0].project, 0u);
    EXPECT_DOUBLE_EQ(usage.projects[0].bytes, allocated(projects + "/big") +
                                                  allocated(projects + "/sub/small") +
                                                  allocated(dir.path() + "/slots/0/out"));
    EXPECT_DOUBLE_EQ(usage.boinc, allocated(dir.path() + "/client_state.xml"));
    EXPECT_GT(usage.total, 0);
}

TEST(DiskWalk, AnUnreadableFolderIsSaidToBeIncomplete) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir dir;
    dir.write("p/locked/f", "x");
    chmod((dir.path() + "/p/locked").c_str(), 0);
    bool complete = true;
    directoryBytes(dir.path() + "/p", complete);
    EXPECT_FALSE(complete);
    chmod((dir.path() + "/p/locked").c_str(), 0755);
}

}  // namespace
}  // namespace tovrik

namespace tovrik {
namespace {

// Two projects with a workunit of the same name: the classic lookup fills the first project's
// record from both results; the task views see each project's own result.
TEST(OwnProjectLookup, EachProjectsResultOnItsOwnWorkunit) {
    TempDir dir;
    const WorkunitList list = readList(dir, R"(<client_state>
<project><master_url>http://a.example/</master_url></project>
<workunit><name>same</name><app_name>app</app_name></workunit>
<result><name>same_a</name><wu_name>same</wu_name><state>5</state></result>
<project><master_url>http://b.example/</master_url></project>
<workunit><name>same</name><app_name>app</app_name></workunit>
<result><name>same_b</name><wu_name>same</wu_name><state>2</state>
<report_deadline>123</report_deadline></result>
<active_task_set><active_task><result_name>same_b</result_name><slot>4</slot>
<checkpoint_cpu_time>60</checkpoint_cpu_time></active_task></active_task_set>
</client_state>
)");
    ASSERT_EQ(workunitCount(list), 2u);
    // The classic records, as they always were: the second result overwrote the first record.
    EXPECT_EQ(list.records[0].actname, "same_b");
    EXPECT_EQ(list.records[0].state, 2);
    EXPECT_EQ(list.records[0].slot, 4);
    EXPECT_EQ(list.records[1].actname, "");
    // The task views' records: each project's own.
    const wu& a = taskRecord(list, 0);
    EXPECT_EQ(a.actname, "same_a");
    EXPECT_EQ(a.state, 5);
    EXPECT_EQ(a.project, 0u);
    EXPECT_EQ(a.active_task_state, -1);
    const wu& b = taskRecord(list, 1);
    EXPECT_EQ(b.actname, "same_b");
    EXPECT_EQ(b.state, 2);
    EXPECT_EQ(b.report_deadline, 123);
    EXPECT_EQ(b.project, 1u);
    EXPECT_EQ(b.slot, 4);
    EXPECT_FLOAT_EQ(b.cpu_used, 60);
}

TEST(OwnProjectLookup, AUsualFileHasNoOwnRecords) {
    TempDir dir;
    const WorkunitList list = readList(dir, kState);
    EXPECT_TRUE(list.own_records.empty());
}

}  // namespace
}  // namespace tovrik

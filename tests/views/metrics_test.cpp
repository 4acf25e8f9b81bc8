// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics' text: escaping, the families and their zeros, what a failed reading writes.
#include "views/metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "metrics_exposition.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::listOf;
using testing::parse;
using testing::Sample;
using testing::TempDir;

// kNow is the clock passed to buildTaskModel, and kDeadline is 604832 s later, so the default
// deadlines are far from late.
constexpr int64_t kNow = 1797088493;
constexpr int64_t kDeadline = 1797693325;

// Keeps one metric's samples in the order they appear in the text, so tests can index the series
// as written.
std::vector<Sample> named(const std::vector<Sample>& samples, const std::string& name) {
    std::vector<Sample> out;
    for (const Sample& sample : samples)
        if (sample.name == name) out.push_back(sample);
    return out;
}

// The value of boinc_tasks for a project and status; "" when there is no such series.
std::string taskCount(const std::vector<Sample>& samples, const std::string& project,
                      TaskStatus status) {
    // labels.at throws if a boinc_tasks sample lacks a project or status label, so a malformed
    // series fails the test instead of being skipped.
    for (const Sample& sample : named(samples, "boinc_tasks"))
        if (sample.labels.at("project") == project &&
            sample.labels.at("status") == statusCode(status))
            return sample.value;
    return "";
}

// A host with two projects: the first with a running task, a queued one and a finished one;
// the second attached but without tasks.
struct Host {
    // Every record refers to project index 0 and app "seti", which are the first project and the
    // only app pushed in the constructor.
    WorkunitList list;

    Host() {
        list = listOf({running("run_0", 3), queued("queued_0"), finished("done_0")});
        list.projects.push_back(Project{"https://setiathome.example/", "SETI@home", false, false});
        list.projects.push_back(
            Project{"https://einstein.example/", "Einstein@Home", false, false});
        list.apps.push_back(App{0, "seti", "SETI@home v8"});
    }

    // Fields shared by all records. The app "seti" at version "800" shows in labels as "SETI@home
    // v8 8.00".
    static wu base(const char* name) {
        wu record = newWu();
        record.name = name;
        record.actname = name;
        record.app_name = "seti";
        record.app_version = "800";
        record.project = 0;
        record.report_deadline = kDeadline;
        return record;
    }
    // Only a running record holds a slot. 1000 s elapsed at 45.67% progress appears in the metrics
    // as the ratio 0.4567.
    static wu running(const char* name, int32_t slot) {
        wu record = base(name);
        record.state = 2;
        record.active_task_state = 1;
        record.in_progress = true;
        record.current_progress = 45.67f;
        record.elapsed_used = 1000;
        record.elapsed_progress = 45.67f;
        record.slot = slot;
        return record;
    }
    // State 2 without in_progress is counted under ready_to_start.
    static wu queued(const char* name) {
        wu record = base(name);
        record.state = 2;
        record.report_deadline = kDeadline - 100;  // the earliest, so the next deadline
        return record;
    }
    static wu finished(const char* name) {
        wu record = base(name);
        // State 5 is counted under ready_to_report.
        record.state = 5;
        record.report_deadline = kDeadline - 200;  // earlier still, but done
        return record;
    }

    // Builds the model at kNow and prints all metrics. The defaults are a running client, no
    // project filter and a state file time with a fraction, so each test changes only what it
    // checks.
    std::string metrics(std::optional<bool> client_running = true, const std::string& project = "",
                        std::optional<double> modified = 1797088000.5) const {
        const TaskModel model = buildTaskModel(list, client_running, kNow);
        TaskQuery query;
        query.project = project;
        std::ostringstream out;
        printTaskMetrics(out, model, query, modified);
        return out.str();
    }
};

// Quotes, backslashes and newlines are escaped, and each byte of a truncated, overlong, surrogate
// or out-of-range sequence becomes its own U+FFFD. For example, the three-byte surrogate gives
// three replacements, while a NUL byte passes through unchanged.
TEST(MetricsText, LabelValuesAreEscapedAndValidUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {R"(say "hi")", R"(say \"hi\")"},
        {R"(C:\boinc\)", R"(C:\\boinc\\)"},
        {"two\nlines", R"(two\nlines)"},
        {R"(\"
)",
         R"(\\\"\n)"},
        {"Café 日本 🚀", "Café 日本 🚀"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE6\x97", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"too high \xF4\x90\x80\x80", "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeLabelValue(c.in), c.out) << c.in;
}

// Whole numbers print without a point or exponent, even 1.6e9, while 1e300 takes exponent form.
// NaN and the infinities use the exposition format's spellings.
TEST(MetricsText, ValuesAreShortestAndSpecialValuesAsTheFormatSpellsThem) {
    EXPECT_EQ(metricValue(3), "3");
    EXPECT_EQ(metricValue(0.4567), "0.4567");
    EXPECT_EQ(metricValue(1797693325), "1797693325");
    EXPECT_EQ(metricValue(1.6e9), "1600000000");
    EXPECT_EQ(metricValue(-0.5), "-0.5");
    EXPECT_EQ(metricValue(1e300), "1e+300");
    EXPECT_EQ(metricValue(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(metricValue(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(metricValue(-std::numeric_limits<double>::infinity()), "-Inf");
}

// Names full of quotes, backslashes, newlines and non-ASCII must equal the originals after parse
// unescapes them, so escaping loses nothing.
TEST(MetricsText, HostileProjectAndTaskNamesComeBackWhole) {
    Host host;
    const std::string project = "Proj \"x\" \\ y\nz — Ünï 🚀";
    const std::string task = "task \"1\" \\ \n ✓";
    host.list.projects[0].name = project;
    host.list.records[0].actname = task;
    const std::string text = host.metrics();
    const auto samples = parse(text);
    const auto progress = named(samples, "boinc_task_progress_ratio");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].labels.at("project"), project);
    EXPECT_EQ(progress[0].labels.at("task"), task);
    EXPECT_NE(text.find(R"(project="Proj \"x\" \\ y\nz — Ünï 🚀")"), std::string::npos) << text;
    // Only the renamed first project and Einstein@Home may appear, so no series is left under the
    // old name.
    for (const Sample& sample : named(samples, "boinc_tasks"))
        EXPECT_TRUE(sample.labels.at("project") == project ||
                    sample.labels.at("project") == "Einstein@Home");
}

// Each project gets one boinc_tasks series per status, zeros included, so even a project without
// tasks has all of them.
TEST(MetricsText, EveryStatusOfEveryProjectHasItsSeries) {
    const auto samples = parse(Host().metrics());
    std::map<std::string, std::map<std::string, std::string>> counts;
    for (const Sample& sample : named(samples, "boinc_tasks"))
        counts[sample.labels.at("project")][sample.labels.at("status")] = sample.value;
    ASSERT_EQ(counts.size(), 2u);
    for (const auto& [project, statuses] : counts) {
        EXPECT_EQ(statuses.size(), std::size(kTaskStatuses)) << project;
        for (const TaskStatus status : kTaskStatuses) {
            const std::string code = statusCode(status);
            const char* want = "0";
            // Only SETI@home has tasks: one running, one queued (ready_to_start) and one finished
            // (ready_to_report).
            if (project == "SETI@home" &&
                (code == "running" || code == "ready_to_start" || code == "ready_to_report"))
                want = "1";
            EXPECT_EQ(statuses.at(code), want) << project << " " << code;
        }
    }
    // There is one late count per project, and both are zero because every deadline lies far after
    // kNow.
    const auto late = named(samples, "boinc_tasks_late");
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].value, "0");
    EXPECT_EQ(late[1].value, "0");
}

TEST(MetricsText, TasksThatHoldASlotHaveTheirOwnSeries) {
    Host host;
    host.list.records[0].report_deadline = kNow + 60;  // far from done by then: late
    const auto samples = parse(host.metrics());
    const std::map<std::string, std::string> labels = {{"project", "SETI@home"},
                                                       {"application", "SETI@home v8 8.00"},
                                                       {"task", "run_0"},
                                                       {"slot", "3"}};
    for (const char* name :
         {"boinc_task_progress_ratio", "boinc_task_elapsed_seconds", "boinc_task_remaining_seconds",
          "boinc_task_deadline_timestamp_seconds"}) {
        const auto rows = named(samples, name);
        ASSERT_EQ(rows.size(), 1u) << name;  // the queued and the finished task hold no slot
        EXPECT_EQ(rows[0].labels, labels) << name;
    }
    EXPECT_EQ(named(samples, "boinc_task_progress_ratio")[0].value, "0.4567");
    EXPECT_EQ(named(samples, "boinc_task_elapsed_seconds")[0].value, "1000");
    // 1000 s elapsed at 45.67% gives 1000 / 0.4567 − 1000 ≈ 1190 s still to run, far beyond the 60
    // s left, so the task counts as late.
    const double remaining = std::stod(named(samples, "boinc_task_remaining_seconds")[0].value);
    EXPECT_NEAR(remaining, 1000 / 0.4567 - 1000, 1);
    EXPECT_EQ(named(samples, "boinc_task_deadline_timestamp_seconds")[0].value,
              std::to_string(kNow + 60));
    EXPECT_EQ(named(samples, "boinc_tasks_late")[0].value, "1");
    // The queued task's deadline is the project's next: the finished task's earlier one is not.
    const auto next = named(samples, "boinc_project_next_deadline_timestamp_seconds");
    ASSERT_EQ(next.size(), 1u);  // a project without unfinished tasks has none
    EXPECT_EQ(next[0].labels.at("project"), "SETI@home");
    // The value equals the running task's kNow + 60, the earliest deadline among SETI@home's
    // unfinished tasks.
    EXPECT_EQ(next[0].value, std::to_string(kNow + 60));
}

// run_request 3 maps to never and gpu_run_request 1 maps to always. Each resource gets one series
// per mode, with exactly one of them set to 1.
TEST(MetricsText, ClientRunModesAndTheStateFile) {
    Host host;
    host.list.client.run_request = 3;      // never
    host.list.client.gpu_run_request = 1;  // always
    const auto samples = parse(host.metrics(false));
    std::map<std::string, std::string> modes;
    for (const Sample& sample : named(samples, "boinc_client_run_mode"))
        modes[sample.labels.at("resource") + " " + sample.labels.at("mode")] = sample.value;
    const std::map<std::string, std::string> want = {{"cpu always", "0"}, {"cpu auto", "0"},
                                                     {"cpu never", "1"},  {"gpu always", "1"},
                                                     {"gpu auto", "0"},   {"gpu never", "0"}};
    EXPECT_EQ(modes, want);
    ASSERT_EQ(named(samples, "boinc_client_running").size(), 1u);
    EXPECT_EQ(named(samples, "boinc_client_running")[0].value, "0");
    const auto modified = named(samples, "boinc_state_file_modified_timestamp_seconds");
    ASSERT_EQ(modified.size(), 1u);
    // The state file time keeps its fraction because metricValue writes the shortest exact form.
    EXPECT_EQ(modified[0].value, "1797088000.5");

    // Without a lockfile nothing is known of the client; without a state file time, no time.
    const std::string text = host.metrics(std::nullopt, "", std::nullopt);
    EXPECT_EQ(text.find("boinc_client_running"), std::string::npos);
    EXPECT_EQ(text.find("boinc_state_file_modified"), std::string::npos);
    // A client known to be running gives 1, the counterpart of the 0 above.
    EXPECT_EQ(named(parse(Host().metrics(true)), "boinc_client_running")[0].value, "1");
}

// Both filters select Einstein@Home, which has no tasks. Its zero counts and late series remain,
// while the per-task and next-deadline series, which only SETI@home's tasks produce, disappear.
TEST(MetricsText, ProjectFilterKeepsOnlyItsProjects) {
    // By name or by URL, letters of either case alike; a project without tasks matches too.
    for (const char* filter : {"einstein", "EINSTEIN.example"}) {
        const auto samples = parse(Host().metrics(true, filter));
        for (const char* name : {"boinc_tasks", "boinc_tasks_late"}) {
            const auto rows = named(samples, name);
            ASSERT_FALSE(rows.empty()) << name;
            for (const Sample& sample : rows)
                EXPECT_EQ(sample.labels.at("project"), "Einstein@Home") << filter;
        }
        EXPECT_TRUE(named(samples, "boinc_task_progress_ratio").empty());
        EXPECT_TRUE(named(samples, "boinc_project_next_deadline_timestamp_seconds").empty());
    }
}

// Two running records with the same name and slot collapse into one per-task series, yet both are
// counted as running.
TEST(MetricsText, ATaskNamedTwiceGivesOneSeries) {
    Host host;
    host.list = listOf({Host::running("twin", 1), Host::running("twin", 1)});
    host.list.projects.push_back(Project{"https://setiathome.example/", "SETI@home", false, false});
    const auto samples = parse(host.metrics());  // fails on a repeated series
    EXPECT_EQ(named(samples, "boinc_task_progress_ratio").size(), 1u);
    EXPECT_EQ(taskCount(samples, "SETI@home", TaskStatus::kRunning), "2");
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// --metrics as the driver runs it: what a failed reading writes, the file of --output.
#include "cli/metrics_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "metrics_exposition.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::parse;
using testing::Sample;
using testing::TempDir;

const char* const kFailure =
    "# HELP tovrik_read_success 1 when tovrik read the BOINC client's state file, 0 when it "
    "could not.\n"
    "# TYPE tovrik_read_success gauge\n"
    "tovrik_read_success 0\n";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome runWith(std::vector<std::string> args) {
    args.insert(args.begin(), "tovrik");
    args.push_back("--metrics");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const Options options = parseOptions(static_cast<int>(argv.size()), argv.data());
    std::ostringstream out, err;
    const int status = runMetrics(options, "tovrik", out, err);
    return {status, out.str(), err.str()};
}

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(MetricsCommand, AStateFileThatCannotBeReadGivesTheFailureAlone) {
    TempDir dir;
    dir.write("client_state.xml", "<client_state><workunit>");  // cut short
    Outcome run = runWith({"-d", dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kFailure);
    EXPECT_NE(run.err.find("Document not parsed successfully."), std::string::npos);

    dir.write("client_state.xml", "");  // no element at all
    run = runWith({"-d", dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kFailure);
    EXPECT_NE(run.err, "");

    // Written to the file all the same, so that the alert fires.
    const std::string file = dir.path() + "/tovrik.prom";
    run = runWith({"-d", dir.path(), "--output", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contentsOf(file), kFailure);
}

TEST(MetricsCommand, AReadingEndsWithSuccessAndWritesTheFileWhole) {
    TempDir dir;
    dir.write("client_state.xml",
              "<client_state><project><master_url>https://p.example/</master_url>"
              "<project_name>P</project_name></project></client_state>");
    // A limit far below the disk's free space: the allowance then does not move with what
    // other programs write between the two readings.
    dir.write("global_prefs_override.xml",
              "<global_preferences><disk_max_used_gb>0.001</disk_max_used_gb>"
              "</global_preferences>");
    const Outcome printed = runWith({"-d", dir.path()});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.err, "");
    ASSERT_GE(printed.out.size(), 22u);
    EXPECT_EQ(printed.out.substr(printed.out.size() - 22), "tovrik_read_success 1\n");
    EXPECT_NE(printed.out.find("boinc_tasks{project=\"P\",status=\"new\"} 0\n"), std::string::npos);

    const std::string file = dir.path() + "/tovrik.prom";
    const Outcome written = runWith({"-d", dir.path(), "--output", file});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    // Both readings see the same state file, so the same text.
    EXPECT_EQ(contentsOf(file), printed.out);
}

TEST(MetricsCommand, JobLogCountersCoverEveryFinishedTask) {
    TempDir dir;
    dir.write("client_state.xml",
              "<client_state><project><master_url>http://a.example/</master_url>"
              "<project_name>Alpha</project_name></project>"
              "<project><master_url>http://b.example/</master_url>"
              "<project_name>Beta</project_name></project></client_state>");
    const auto line = [](int64_t when, double cpu, double elapsed) {
        return std::to_string(when) + " ue 3600.000000 ct " + std::to_string(cpu) +
               " fe 3600000000000 nm task_" + std::to_string(when) + " et " +
               std::to_string(elapsed) + " es 0\n";
    };
    // Years apart: a counter takes the whole log, not the days --history shows.
    dir.write("job_log_a.example.txt",
              line(1500000000, 100.5, 120.25) + line(1797000000, 200, 210) + "garbage line\n");
    dir.write("job_log_gone.example.txt", line(1797000500, 7, 8));
    const auto counters = [](const std::vector<Sample>& samples, const std::string& name) {
        std::map<std::string, std::string> values;
        for (const Sample& sample : samples)
            if (sample.name == name) values[sample.labels.at("project")] = sample.value;
        return values;
    };
    const Outcome run = runWith({"-d", dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Sample> samples = parse(run.out);
    using Values = std::map<std::string, std::string>;
    // Beta has no log: nothing finished there yet, so no series, as a counter that was never
    // incremented has none.
    EXPECT_EQ(counters(samples, "boinc_tasks_completed_total"),
              (Values{{"Alpha", "2"}, {"job_log_gone.example.txt", "1"}}));
    EXPECT_EQ(counters(samples, "boinc_task_elapsed_seconds_total"),
              (Values{{"Alpha", "330.25"}, {"job_log_gone.example.txt", "8"}}));
    EXPECT_EQ(counters(samples, "boinc_task_cpu_seconds_total"),
              (Values{{"Alpha", "300.5"}, {"job_log_gone.example.txt", "7"}}));
    EXPECT_NE(run.out.find("# TYPE boinc_tasks_completed_total counter\n"), std::string::npos);

    const Outcome alpha = runWith({"-d", dir.path(), "--project", "a.example"});
    EXPECT_EQ(counters(parse(alpha.out), "boinc_tasks_completed_total"), (Values{{"Alpha", "2"}}));
}

TEST(MetricsCommand, AFileThatCannotBeWrittenIsLeftAsItWas) {
    TempDir dir;
    dir.write("client_state.xml", "<client_state></client_state>");
    const std::string file = dir.write("metrics/tovrik.prom", "old\n");
    // A directory in the file's place: the rename fails after the text was written.
    std::filesystem::create_directory(dir.path() + "/metrics/taken.prom");
    Outcome run = runWith({"-d", dir.path(), "--output", dir.path() + "/metrics/taken.prom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("tovrik: cannot write " + dir.path() + "/metrics/taken.prom: "), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(contentsOf(file), "old\n");
    // Nothing left behind but what was there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/metrics"), {}), 2);

    run = runWith({"-d", dir.path(), "--output", dir.path() + "/missing/tovrik.prom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

TEST(MetricsCommand, NoDataDirectoryIsAFailedReading) {
    TempDir dir;
    const std::string missing = dir.path() + "/none";
    const Outcome run = runWith({"-d", missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kFailure);
}

}  // namespace
}  // namespace tovrik

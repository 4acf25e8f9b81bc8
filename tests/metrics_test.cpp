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

#include "cli/metrics_command.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::listOf;
using testing::TempDir;

// Fixed times keep the output independent of the clock: kDeadline is 604832 s, a week and 32 s,
// after kNow, so tasks due then are not late.
constexpr int64_t kNow = 1797088493;
constexpr int64_t kDeadline = 1797693325;

// One sample read back: its labels unescaped.
struct Sample {
    std::string name;
    // Keyed by label name, so the order of labels in the text does not matter when samples are
    // compared.
    std::map<std::string, std::string> labels;
    // Kept as text so that tests compare the exact spelling metricValue produced.
    std::string value;
};

// Reads the exposition text back as a scraper does, failing the test on any line the format
// does not allow: a sample before its family's "# TYPE", a family that comes twice or is
// split, an escape the format does not know, a label set seen twice.
std::vector<Sample> parse(const std::string& text) {
    // families holds every name seen in a HELP line and series every name plus label set; helped
    // is the latest HELP name and family the latest TYPE name, which the samples that follow must
    // carry.
    std::vector<Sample> samples;
    std::set<std::string> families, series;
    std::string family, helped;
    // The format ends every line, the last one included, with a newline.
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# HELP ", 0) == 0) {
            // The family name runs from just after the seven characters of the prefix to the next
            // space.
            helped = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_TRUE(families.insert(helped).second) << "family twice: " << line;
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            family = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_EQ(family, helped) << "TYPE without HELP right before it: " << line;
            continue;
        }
        Sample sample;
        // i walks the line; a sample's name ends at the brace that opens its labels or at the
        // space before its value.
        size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') sample.name += line[i++];
        EXPECT_EQ(sample.name, family) << "a sample outside its family: " << line;
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                // Each label is written as key="value"; the key is whatever lies between the
                // current position and the next =".
                const size_t equals = line.find("=\"", i);
                EXPECT_NE(equals, std::string::npos) << line;
                // Stop here rather than read on from a position the line does not have.
                if (equals == std::string::npos) return samples;
                const std::string key = line.substr(i, equals - i);
                std::string value;
                for (i = equals + 2; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] != '\\') {
                        value += line[i];
                        continue;
                    }
                    // A backslash at the very end of the line reads as '?', which the check below
                    // rejects.
                    const char escaped = ++i < line.size() ? line[i] : '?';
                    EXPECT_TRUE(escaped == '\\' || escaped == '"' || escaped == 'n') << line;
                    value += escaped == 'n' ? '\n' : escaped;
                }
                sample.labels[key] = value;
                // Step over the closing quote and, if one follows, the comma that separates this
                // label from the next.
                ++i;  // the closing quote
                if (i < line.size() && line[i] == ',') ++i;
            }
            ++i;  // the closing brace
        }
        // The name or the label block must be followed by exactly one space, then the value up to
        // the end of the line.
        EXPECT_EQ(line[i], ' ') << line;
        sample.value = line.substr(i + 1);
        std::string key = sample.name;
        // The NUL separators keep name, label names and values apart in the key, and the map's
        // sorted order makes the key the same whatever order the labels were written in.
        for (const auto& [name, value] : sample.labels) key += '\0' + name + '=' + value;
        EXPECT_TRUE(series.insert(key).second) << "series twice: " << line;
        samples.push_back(sample);
    }
    return samples;
}

// Samples of one name, in the order they appear in the text.
std::vector<Sample> named(const std::vector<Sample>& samples, const std::string& name) {
    std::vector<Sample> out;
    for (const Sample& sample : samples)
        if (sample.name == name) out.push_back(sample);
    return out;
}

// The value of boinc_tasks for a project and status; "" when there is no such series.
std::string taskCount(const std::vector<Sample>& samples, const std::string& project,
                      TaskStatus status) {
    // at throws when a sample lacks the project or status label, which fails the test.
    for (const Sample& sample : named(samples, "boinc_tasks"))
        if (sample.labels.at("project") == project &&
            sample.labels.at("status") == statusCode(status))
            return sample.value;
    return "";
}

// A host with two projects: the first with a running task, a queued one and a finished one;
// the second attached but without tasks.
struct Host {
    WorkunitList list;

    // Only the first project, index 0, owns the three tasks; the second gets no records.
    Host() {
        list = listOf({running("run_0", 3), queued("queued_0"), finished("done_0")});
        list.projects.push_back(Project{"https://setiathome.example/", "SETI@home", false, false});
        list.projects.push_back(
            Project{"https://einstein.example/", "Einstein@Home", false, false});
        // Application seti maps to this user name; with app_version 800 the task series label it
        // SETI@home v8 8.00.
        list.apps.push_back(App{0, "seti", "SETI@home v8"});
    }

    // Every task shares the app, version, project 0 and kDeadline, and actname, which the task
    // label shows, is set to the name.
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
    // State 2 with an active task in a slot counts as running; 1000 s elapsed at 45.67 % gives an
    // estimate of 1000 / 0.4567 - 1000, about 1189.6 s, remaining.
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
    // State 2 without an active task counts as ready_to_start in the status counts.
    static wu queued(const char* name) {
        wu record = base(name);
        record.state = 2;
        record.report_deadline = kDeadline - 100;  // the earliest, so the next deadline
        return record;
    }
    // State 5 counts as ready_to_report and is left out of the next-deadline series.
    static wu finished(const char* name) {
        wu record = base(name);
        record.state = 5;
        record.report_deadline = kDeadline - 200;  // earlier still, but done
        return record;
    }

    // Whether the client runs, the project filter and the state file's modification time are the
    // inputs the tests vary; the model is always built for kNow.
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

// Backslash, quote and newline are escaped; each byte of an invalid UTF-8 sequence becomes its own
// U+FFFD (EF BF BD), so a cut three-byte sequence gives two and a too-high four-byte one gives
// four; NUL passes through.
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

// The shortest form is wanted: 1.6e9 prints as plain digits while 1e300 uses an exponent; NaN,
// +Inf and -Inf are the exposition format's spellings.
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

TEST(MetricsText, HostileProjectAndTaskNamesComeBackWhole) {
    Host host;
    const std::string project = "Proj \"x\" \\ y\nz — Ünï 🚀";
    const std::string task = "task \"1\" \\ \n ✓";
    host.list.projects[0].name = project;
    host.list.records[0].actname = task;
    // Names with quotes, backslashes, a newline and non-ASCII letters must come back unchanged
    // after escaping and parse's unescaping.
    const std::string text = host.metrics();
    const auto samples = parse(text);
    const auto progress = named(samples, "boinc_task_progress_ratio");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].labels.at("project"), project);
    EXPECT_EQ(progress[0].labels.at("task"), task);
    // In the raw text the quotes, backslash and newline are escaped, while the UTF-8 letters are
    // written as they are.
    EXPECT_NE(text.find(R"(project="Proj \"x\" \\ y\nz — Ünï 🚀")"), std::string::npos) << text;
    // The renamed first project and the untouched Einstein@Home are the only project labels.
    for (const Sample& sample : named(samples, "boinc_tasks"))
        EXPECT_TRUE(sample.labels.at("project") == project ||
                    sample.labels.at("project") == "Einstein@Home");
}

TEST(MetricsText, EveryStatusOfEveryProjectHasItsSeries) {
    const auto samples = parse(Host().metrics());
    std::map<std::string, std::map<std::string, std::string>> counts;
    for (const Sample& sample : named(samples, "boinc_tasks"))
        counts[sample.labels.at("project")][sample.labels.at("status")] = sample.value;
    // Einstein@Home has no tasks but still gets a series for every status, all of them 0.
    ASSERT_EQ(counts.size(), 2u);
    for (const auto& [project, statuses] : counts) {
        EXPECT_EQ(statuses.size(), std::size(kTaskStatuses)) << project;
        for (const TaskStatus status : kTaskStatuses) {
            const std::string code = statusCode(status);
            const char* want = "0";
            // Of the three SETI@home tasks, one is running, one is queued (ready_to_start) and one
            // is finished (ready_to_report).
            if (project == "SETI@home" &&
                (code == "running" || code == "ready_to_start" || code == "ready_to_report"))
                want = "1";
            EXPECT_EQ(statuses.at(code), want) << project << " " << code;
        }
    }
    const auto late = named(samples, "boinc_tasks_late");
    // There is one late count per project, both 0 because every deadline falls about a week after
    // kNow.
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].value, "0");
    EXPECT_EQ(late[1].value, "0");
}

TEST(MetricsText, TasksThatHoldASlotHaveTheirOwnSeries) {
    Host host;
    // Due 60 s after kNow with about 1189.6 s still to run, the running task is late.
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
    const double remaining = std::stod(named(samples, "boinc_task_remaining_seconds")[0].value);
    EXPECT_NEAR(remaining, 1000 / 0.4567 - 1000, 1);
    EXPECT_EQ(named(samples, "boinc_task_deadline_timestamp_seconds")[0].value,
              std::to_string(kNow + 60));
    EXPECT_EQ(named(samples, "boinc_tasks_late")[0].value, "1");
    // The queued task's deadline is the project's next: the finished task's earlier one is not.
    const auto next = named(samples, "boinc_project_next_deadline_timestamp_seconds");
    ASSERT_EQ(next.size(), 1u);  // a project without unfinished tasks has none
    EXPECT_EQ(next[0].labels.at("project"), "SETI@home");
    // The running task's new deadline, kNow + 60, is now the earliest of the unfinished tasks,
    // ahead of the queued task's kDeadline - 100; the finished task's kDeadline - 200 is not
    // counted.
    EXPECT_EQ(next[0].value, std::to_string(kNow + 60));
}

TEST(MetricsText, ClientRunModesAndTheStateFile) {
    Host host;
    host.list.client.run_request = 3;      // never
    host.list.client.gpu_run_request = 1;  // always
    const auto samples = parse(host.metrics(false));
    std::map<std::string, std::string> modes;
    // Each resource gets a series for each of the three modes, 1 for the mode in force and 0 for
    // the others.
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
    // The modification time keeps its fraction of a second.
    EXPECT_EQ(modified[0].value, "1797088000.5");

    // Without a lockfile nothing is known of the client; without a state file time, no time.
    const std::string text = host.metrics(std::nullopt, "", std::nullopt);
    EXPECT_EQ(text.find("boinc_client_running"), std::string::npos);
    EXPECT_EQ(text.find("boinc_state_file_modified"), std::string::npos);
    EXPECT_EQ(named(parse(Host().metrics(true)), "boinc_client_running")[0].value, "1");
}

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
        // Einstein@Home has no tasks, so nothing is left in the per-task series or in the
        // next-deadline series.
        EXPECT_TRUE(named(samples, "boinc_task_progress_ratio").empty());
        EXPECT_TRUE(named(samples, "boinc_project_next_deadline_timestamp_seconds").empty());
    }
}

TEST(MetricsText, ATaskNamedTwiceGivesOneSeries) {
    Host host;
    // Two running records with the same name and slot would give the same label set twice.
    host.list = listOf({Host::running("twin", 1), Host::running("twin", 1)});
    host.list.projects.push_back(Project{"https://setiathome.example/", "SETI@home", false, false});
    const auto samples = parse(host.metrics());  // fails on a repeated series
    EXPECT_EQ(named(samples, "boinc_task_progress_ratio").size(), 1u);
    // They still count as two tasks in the status totals.
    EXPECT_EQ(taskCount(samples, "SETI@home", TaskStatus::kRunning), "2");
}

// The whole output of a failed reading: only the read_success family, set to 0.
const char* const kFailure =
    "# HELP tovrik_read_success 1 when tovrik read the BOINC client's state file, 0 when it "
    "could not.\n"
    "# TYPE tovrik_read_success gauge\n"
    "tovrik_read_success 0\n";

struct Outcome {
    int status;
    std::string out, err;
};

// args is taken by value and outlives argv, whose pointers point into its strings; --metrics is
// always added last, and argc counts every entry.
Outcome runWith(std::vector<std::string> args) {
    args.insert(args.begin(), "tovrik");
    args.push_back("--metrics");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const Options options = parseOptions(static_cast<int>(argv.size()), argv.data());
    std::ostringstream out, err;
    // Output and errors go to separate streams so that each can be checked on its own.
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
    // The parser's own message reaches err, while out holds only the failure text and the status
    // is 1.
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
    // With --output the failure text goes only to the file, and out stays empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contentsOf(file), kFailure);
}

TEST(MetricsCommand, AReadingEndsWithSuccessAndWritesTheFileWhole) {
    TempDir dir;
    dir.write("client_state.xml",
              "<client_state><project><master_url>https://p.example/</master_url>"
              "<project_name>P</project_name></project></client_state>");
    const Outcome printed = runWith({"-d", dir.path()});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.err, "");
    // The 22 characters are the final line, tovrik_read_success 1 and its newline, so success is
    // reported last.
    ASSERT_GE(printed.out.size(), 22u);
    EXPECT_EQ(printed.out.substr(printed.out.size() - 22), "tovrik_read_success 1\n");
    // A project with no tasks still gets a zero for each status, new among them.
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
    // A job log line is a timestamp followed by key and value pairs; the counters sum ct as CPU
    // seconds and et as elapsed seconds.
    const auto line = [](int64_t when, double cpu, double elapsed) {
        return std::to_string(when) + " ue 3600.000000 ct " + std::to_string(cpu) +
               " fe 3600000000000 nm task_" + std::to_string(when) + " et " +
               std::to_string(elapsed) + " es 0\n";
    };
    // Years apart: a counter takes the whole log, not the days --history shows.
    dir.write("job_log_a.example.txt",
              line(1500000000, 100.5, 120.25) + line(1797000000, 200, 210) + "garbage line\n");
    // job_log_a.example.txt counts for Alpha, whose URL host is a.example, without its garbage
    // line; no project has the host gone.example, so that log's series are labelled by its file
    // name.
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
    // Alpha's sums are 120.25 + 210 = 330.25 s elapsed and 100.5 + 200 = 300.5 s CPU, over two
    // tasks.
    EXPECT_EQ(counters(samples, "boinc_task_elapsed_seconds_total"),
              (Values{{"Alpha", "330.25"}, {"job_log_gone.example.txt", "8"}}));
    EXPECT_EQ(counters(samples, "boinc_task_cpu_seconds_total"),
              (Values{{"Alpha", "300.5"}, {"job_log_gone.example.txt", "7"}}));
    EXPECT_NE(run.out.find("# TYPE boinc_tasks_completed_total counter\n"), std::string::npos);

    // The project filter a.example keeps Alpha and drops the series of the log no project matched.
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
    // The error is a single line naming the output path, and the old file in the same directory is
    // unchanged.
    EXPECT_EQ(run.err.find("tovrik: cannot write " + dir.path() + "/metrics/taken.prom: "), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(contentsOf(file), "old\n");
    // Nothing left behind but what was there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/metrics"), {}), 2);

    // A missing parent directory fails too, with the system's message for the error in err.
    run = runWith({"-d", dir.path(), "--output", dir.path() + "/missing/tovrik.prom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

// A data directory that does not exist reads as a failure, with the same output as an unreadable
// state file.
TEST(MetricsCommand, NoDataDirectoryIsAFailedReading) {
    TempDir dir;
    const std::string missing = dir.path() + "/none";
    const Outcome run = runWith({"-d", missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kFailure);
}

}  // namespace
}  // namespace tovrik

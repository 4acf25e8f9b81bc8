// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/json_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "read/client_lock.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::listOf;

using nlohmann::json;

// Fixed clock and deadline, 604832 s apart, so a running task's 1800 s estimate ends well before
// the deadline.
constexpr int64_t kNow = 1797088493;       // 2026-12-12T15:14:53Z
constexpr int64_t kDeadline = 1797693325;  // 2026-12-19T15:15:25Z

// Builds a result record in the given state with a fixed application, deadline and final CPU time;
// only states 4 and 5 get full progress.
wu result(const char* name, int32_t state) {
    wu record = newWu();
    record.name = name;
    record.actname = std::string(name) + "_0";
    record.app_name = "setiathome_v8";
    record.app_version = "800";
    record.state = state;
    record.report_deadline = kDeadline;
    record.final_cpu_time = 1234.5f;
    if (state == 4 || state == 5) record.current_progress = 100;
    return record;
}

// A running task in slot 12: 600 s of CPU at 25 % gives 600 / 0.25 × 0.75 = 1800 s left, which
// most tests below rely on.
wu running(const char* name) {
    wu record = result(name, 2);
    record.in_progress = true;
    record.current_progress = 25;
    record.cpu_used = 600;
    record.slot = 12;
    record.start_time = 1797080000;
    return record;
}

// The printed document, parsed back; the parse fails the test when the output is not JSON.
json document(const WorkunitList& list, int progress = 0,
              std::optional<bool> client_running = std::nullopt) {
    std::ostringstream out;
    TaskQuery query;
    // Only progress == 1 restricts the list to tasks in progress; client_running stays unknown
    // unless a caller gives it.
    query.only_in_progress = progress == 1;
    printJson(out, buildTaskModel(list, client_running, kNow), query);
    const std::string text = out.str();
    // Every printed document ends with a newline.
    EXPECT_EQ(text.back(), '\n');
    // Written member by member, the document is byte for byte what the library makes of it.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2) + "\n", text);
    return json::parse(text);
}

// Prints a list holding the one record, checks that exactly one workunit comes out, and returns
// it.
json onlyWorkunit(const wu& record) {
    const json doc = document(listOf({record}));
    EXPECT_EQ(doc["workunits"].size(), 1u);
    return doc["workunits"][0];
}

TEST(JsonReport, RunningTaskHasEveryMember) {
    const json expected = json::parse(R"({
        "name": "run", "result_name": "run_0", "application": "setiathome_v8",
        "version": "800", "state": 2, "state_name": "in progress", "counted_as": "in_progress",
        "in_progress": true, "progress_percent": 25.0, "cpu_seconds_at_checkpoint": 600.0,
        "final_cpu_seconds": null, "elapsed_seconds_at_checkpoint": null, "slot": 12,
        "start_time": 1797080000, "start_time_utc": "2026-12-12T12:53:20Z",
        "time_left_seconds": 1800,
        "estimated_completion": 1797090293, "estimated_completion_utc": "2026-12-12T15:44:53Z",
        "report_deadline": 1797693325, "report_deadline_utc": "2026-12-19T15:15:25Z",
        "completes_after_deadline": false})");
    const json object = onlyWorkunit(running("run"));
    // Only the expected keys are compared, so extra members do not fail the test;
    // estimated_completion is kNow + 1800.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(object.at(key), value) << key;
}

TEST(JsonReport, DocumentHasTimeClientAndSummary) {
    // The running a counts as in_progress, b in state 2 as ready and c in state 5 as finished.
    const json doc = document(listOf({running("a"), result("b", 2), result("c", 5)}), 0, false);
    EXPECT_EQ(doc["generated_at"], kNow);
    EXPECT_EQ(doc["generated_at_utc"], "2026-12-12T15:14:53Z");
    EXPECT_EQ(doc["client_running"], false);
    EXPECT_EQ(doc["summary"], json::parse(R"({"ready": 1, "finished": 1, "in_progress": 1})"));
    EXPECT_EQ(document(listOf({result("b", 2)}), 0, true)["client_running"], true);
    // With no running flag given, client_running is written as null.
    EXPECT_TRUE(document(listOf({result("b", 2)}))["client_running"].is_null());
}

TEST(JsonReport, StatesNotInProgress) {
    struct Case {
        int32_t state;
        const char* name;
        json counted_as;
        json progress;
    };
    // States 6 and 7 and the unknown codes 8 and -1 fall in no summary bucket, so their counted_as
    // is null.
    const Case cases[] = {
        {0, "new", "ready", 0.0},
        {1, "downloading", "ready", 0.0},
        {2, "ready", "ready", 0.0},
        {3, "compute error", "finished", nullptr},
        {4, "uploading", "finished", 100.0},
        {5, "uploaded", "finished", 100.0},
        {6, "aborted", nullptr, nullptr},
        {7, "upload failed", nullptr, nullptr},
        {8, "unknown", nullptr, nullptr},
        {-1, "unknown", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const json object = onlyWorkunit(result("wu", c.state));
        EXPECT_EQ(object["state"], c.state);
        EXPECT_EQ(object["state_name"], c.name);
        EXPECT_EQ(object["counted_as"], c.counted_as);
        EXPECT_EQ(object["progress_percent"], c.progress);
        EXPECT_EQ(object["in_progress"], false);
        EXPECT_EQ(object["final_cpu_seconds"], 1234.5);
        // Every member that only a running task has is null here.
        for (const char* member :
             {"cpu_seconds_at_checkpoint", "elapsed_seconds_at_checkpoint", "slot", "start_time",
              "start_time_utc", "time_left_seconds", "estimated_completion",
              "estimated_completion_utc", "completes_after_deadline"})
            EXPECT_TRUE(object[member].is_null()) << member;
        EXPECT_EQ(object["report_deadline_utc"], "2026-12-19T15:15:25Z");
    }
}

TEST(JsonReport, InProgressWinsOverTheStateCode) {
    wu record = running("run");
    record.state = 6;  // what the file says; the slot says the task runs
    const json object = onlyWorkunit(record);
    // The running flag decides the state name and the count, while state keeps the raw code.
    EXPECT_EQ(object["state"], 6);
    EXPECT_EQ(object["state_name"], "in progress");
    EXPECT_EQ(object["counted_as"], "in_progress");
}

TEST(JsonReport, WorkunitWithoutResultTellsNoResultValues) {
    wu record = newWu();
    record.name = "lonely";
    // A workunit with no result has nulls for every result member.
    const json object = onlyWorkunit(record);
    EXPECT_EQ(object["name"], "lonely");
    for (const char* member :
         {"result_name", "application", "version", "state", "state_name", "progress_percent",
          "final_cpu_seconds", "report_deadline", "report_deadline_utc"})
        EXPECT_TRUE(object[member].is_null()) << member;
    EXPECT_EQ(object["counted_as"], "ready");  // as the report counts it
}

TEST(JsonReport, UnknownTimesAreNull) {
    wu record = running("run");
    record.start_time = 0;
    record.report_deadline = 0;
    const json object = onlyWorkunit(record);
    EXPECT_TRUE(object["start_time"].is_null());
    EXPECT_TRUE(object["start_time_utc"].is_null());
    EXPECT_TRUE(object["report_deadline"].is_null());
    EXPECT_TRUE(object["completes_after_deadline"].is_null());
    // With no start time and no deadline the estimate is still made from the checkpoint, giving
    // kNow + 1800.
    EXPECT_EQ(object["estimated_completion"], kNow + 1800);
}

TEST(JsonReport, ElapsedCheckpointGivesTheEstimate) {
    wu record = running("gpu");
    record.cpu_used = 30;
    record.elapsed_used = 1200.5;
    record.elapsed_progress = 40;
    // The elapsed pair replaces the CPU pair for the estimate, yet cpu_seconds_at_checkpoint still
    // reports the 30 s.
    const json object = onlyWorkunit(record);
    EXPECT_EQ(object["elapsed_seconds_at_checkpoint"], 1200.5);
    EXPECT_EQ(object["cpu_seconds_at_checkpoint"], 30.0);
    EXPECT_EQ(object["time_left_seconds"], 1800);  // 1200.5 / 40 % * 60 %, toward zero
}

TEST(JsonReport, CompletionAgainstDeadline) {
    struct Case {
        int64_t deadline;
        json late;
    };
    // The estimated completion is kNow + 1800.
    for (const Case& c : {Case{kNow + 1799, true}, Case{kNow + 1800, false},
                          Case{kNow + 1801, false}, Case{kNow - 86400, true}}) {
        wu record = running("run");
        record.report_deadline = c.deadline;
        EXPECT_EQ(onlyWorkunit(record)["completes_after_deadline"], c.late) << c.deadline;
    }
}

TEST(JsonReport, NumbersThatAreNoEstimateAreNull) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        wu record = running("nan");
        record.current_progress = nan;
        record.cpu_used = inf;
        // A NaN progress or an infinite CPU time leaves no estimate. Progress and every member
        // derived from the estimate are then null, since JSON has no NaN or infinity.
        const json object = onlyWorkunit(record);
        for (const char* member :
             {"progress_percent", "cpu_seconds_at_checkpoint", "time_left_seconds",
              "estimated_completion", "estimated_completion_utc", "completes_after_deadline"})
            EXPECT_TRUE(object[member].is_null()) << member;
    }
    {
        wu record = result("inf", 5);
        record.final_cpu_time = inf;
        EXPECT_TRUE(onlyWorkunit(record)["final_cpu_seconds"].is_null());
    }
    {
        wu record = result("far", 5);
        record.report_deadline = 400000000000;  // in the year 14 645
        const json object = onlyWorkunit(record);
        EXPECT_EQ(object["report_deadline"], 400000000000);
        // The raw deadline is still written, but no UTC text is given for a time that far out.
        EXPECT_TRUE(object["report_deadline_utc"].is_null());
    }
}

TEST(JsonReport, NoEstimateWithoutTimeUsedOrProgress) {
    struct Case {
        float cpu_used;
        float progress;
        double elapsed_used;
        float elapsed_progress;
        json time_left;
    };
    const Case cases[] = {
        {0, 25, -1, 0, nullptr},      // no CPU time yet: the formula gives 0 at any progress
        {600, 0, -1, 0, nullptr},     // no progress yet: the formula gives 6e12 s
        {600, -5, -1, 0, nullptr},    // a negative progress read from the slot
        {600, 100, -1, 0, 0},         // done: nothing left
        {0, 25, 1200, 40, 1800},      // the elapsed pair stands in for the CPU time
        {600, 25, 1200, 0, nullptr},  // the elapsed pair is taken, and it has no progress
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cpu_used << " s at " << c.progress << " %, "
                                          << c.elapsed_used << " s at " << c.elapsed_progress);
        wu record = running("run");
        record.cpu_used = c.cpu_used;
        record.current_progress = c.progress;
        record.elapsed_used = c.elapsed_used;
        record.elapsed_progress = c.elapsed_progress;
        const json object = onlyWorkunit(record);
        EXPECT_EQ(object["time_left_seconds"], c.time_left);
        // Estimated completion and the late flag are null exactly when time_left is.
        EXPECT_EQ(object["estimated_completion"].is_null(), c.time_left.is_null());
        EXPECT_EQ(object["completes_after_deadline"].is_null(), c.time_left.is_null());
    }
}

TEST(JsonReport, FloatsAreWrittenShortest) {
    wu record = running("run");
    // The float 100/3 is written with the fewest digits that read back as that float, not with its
    // longer double expansion.
    record.current_progress = 100.0f / 3;
    std::ostringstream out;
    const WorkunitList list = listOf({record});
    printJson(out, buildTaskModel(list, std::nullopt, kNow), TaskQuery{});
    EXPECT_NE(out.str().find("\"progress_percent\": 33.333332,"), std::string::npos) << out.str();
}

TEST(JsonReport, ProgressOnlyListsTasksInProgressAndCountsAll) {
    const WorkunitList list = listOf({result("a", 2), running("b"), result("c", 5), running("d")});
    // The list keeps only b and d in their order, while the summary still counts all four records.
    const json doc = document(list, 1);
    ASSERT_EQ(doc["workunits"].size(), 2u);
    EXPECT_EQ(doc["workunits"][0]["name"], "b");
    EXPECT_EQ(doc["workunits"][1]["name"], "d");
    EXPECT_EQ(doc["summary"], json::parse(R"({"ready": 1, "finished": 1, "in_progress": 2})"));
    EXPECT_EQ(document(list, 0)["workunits"].size(), 4u);
}

TEST(JsonReport, NothingToShowIsAnEmptyList) {
    const json expected_summary = json::parse(R"({"ready": 0, "finished": 0, "in_progress": 0})");
    // Both lists give an empty array rather than null, and a summary of zeros.
    for (const WorkunitList& list : {listOf({}), listOf({result("", 2), result("b", 2)})}) {
        const json doc = document(list);
        EXPECT_EQ(doc["workunits"], json::array());
        EXPECT_EQ(doc["summary"], expected_summary);
    }
}

TEST(JsonReport, HostileNamesStayValidJson) {
    struct Case {
        std::string name;
        std::string read_back;
    };
    // Each case pairs the stored name with what must be read back after parsing. Quotes,
    // backslashes and control characters come back unchanged. Where the read-back text differs,
    // the stored bytes were rewritten so the document still parses.
    const Case cases[] = {
        {"quote\"back\\slash", "quote\"back\\slash"},
        {std::string("ctl\x01\x1f\t\n\r\b\f", 10) + "end",
         std::string("ctl\x01\x1f\t\n\r\b\f", 10) + "end"},
        {"bad\xff\xfe utf8", "bad\xEF\xBF\xBD\xEF\xBF\xBD utf8"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
        {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
        {"</script>\u2028", "</script>\u2028"},
    };
    // Name, result name and application all go through the same writing, so each case checks all
    // three.
    for (const Case& c : cases) {
        wu record = running("x");
        record.name = c.name;
        record.actname = c.name;
        record.app_name = c.name;
        const json object = onlyWorkunit(record);
        EXPECT_EQ(object["name"], c.read_back);
        EXPECT_EQ(object["result_name"], c.read_back);
        EXPECT_EQ(object["application"], c.read_back);
    }
}

TEST(JsonReport, ClientRunningWithoutLockfileIsUnknown) {
    testing::TempDir dir;
    // With no lockfile in the directory, whether the client runs is unknown.
    EXPECT_EQ(clientRunning(dir.path()), std::nullopt);
    dir.write("lockfile", "");
    // A lockfile that exists but is empty reads as not running here.
    EXPECT_EQ(clientRunning(dir.path()), std::optional<bool>(false));
}

}  // namespace
}  // namespace tovrik

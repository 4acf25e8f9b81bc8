// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/slot_progress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <sstream>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// One case for readProgressLine: the file's text, the result expected, and the percent expected
// afterwards, where -1 means it must be left untouched.
struct LineCase {
    std::string content;
    ProgressLine result;
    float percent;
};

TEST(ProgressLine, NumberIsCutFromTheFirstProgLine) {
    // The number is read from the seventh character of the first line containing "prog", whatever
    // precedes it, so "<bs_prog>" puts "og>0.7" there and gives 0. The percent keeps two decimals
    // without rounding: 0.123456 gives 12.3456, stored as 12.34. A line needs at least 13
    // characters, so "12345prog1234" yields an empty number and one character fewer is not found.
    // Of 77 x's and "prog", the first 79-character piece ends in "pr", so "prog" is never seen.
    const std::vector<LineCase> cases = {
        {"<prog>0.123456</prog>\n", ProgressLine::kFound, 12.34f},
        {"<prog>0.12345678</prog>\n", ProgressLine::kFound, 12.34f},
        {"<prog>1.000000</prog>\n", ProgressLine::kFound, 100.0f},
        {"<prog>0.5</prog>\n", ProgressLine::kFound, 50.0f},
        {"<prog>0</prog>\n", ProgressLine::kFound, 0.0f},
        {"<prog>0.123456</prog>", ProgressLine::kFound, 12.34f},  // last line, no newline
        {"<a>1</a>\n<prog>0.5</prog>\n<prog>0.9</prog>\n", ProgressLine::kFound, 50.0f},
        {"<bs_prog>0.7</bs_prog>\n", ProgressLine::kFound, 0.0f},  // text "og>0.7" is no number
        {"<prog>x</prog>\n", ProgressLine::kFound, 0.0f},
        {"<prog>0</pr", ProgressLine::kNotFound, -1},  // shorter than a whole line can be
        {"123456prog\n\n", ProgressLine::kNotFound, -1},
        {"12345prog1234", ProgressLine::kFound, 0.0f},  // exactly 13 characters: empty number
        {"12345prog123", ProgressLine::kNotFound, -1},  // 12 characters
        {"", ProgressLine::kNotFound, -1},
        {"<other>1</other>\n", ProgressLine::kNotFound, -1},
        // Lines longer than 79 characters are read in pieces; "prog" split across two is missed.
        {std::string(77, 'x') + "prog\n", ProgressLine::kNotFound, -1},
        {std::string(79, 'x') + "<prog>0.5</prog>\n", ProgressLine::kFound, 50.0f},
    };
    TempDir dir;
    // percent is set back to -1 before every case, so each kNotFound case shows that it is left as
    // it was.
    for (const LineCase& test : cases) {
        float percent = -1;
        const std::string path = dir.write("state.sah", test.content);
        EXPECT_EQ(readProgressLine(path, percent), test.result) << test.content;
        EXPECT_FLOAT_EQ(percent, test.percent) << test.content;
    }
    float percent = -1;
    EXPECT_EQ(readProgressLine(dir.path() + "/missing", percent), ProgressLine::kCannotOpen);
    // A directory also gives kCannotOpen, not kNotFound.
    EXPECT_EQ(readProgressLine(dir.path(), percent), ProgressLine::kCannotOpen);  // a directory
}

// A running record in the given slot, as the active task reader leaves it.
wu runningRecord(int32_t slot) {
    wu record = newWu();
    record.slot = slot;
    // State 2 is the state runningTasks further down also gives each running result.
    record.state = 2;
    // A CPU time of 100 lets the tests see whether a checkpoint replaced it.
    record.cpu_used = 100;
    return record;
}

// What a checkpoint file gives: its root's children, each value the text directly inside it.
TEST(TaskCheckpoint, ValuesAreTheTextsOfTheRootsChildren) {
    // -1 in an expected value means the field stays unset; nullopt means the whole file must be
    // refused.
    struct Case {
        std::string content;
        std::optional<std::array<double, 3>> values;  // cpu time, elapsed time, fraction done
    };
    std::string nested;
    // Three hundred <d> tags opened one inside another, for the depth case below.
    for (int i = 0; i < 300; ++i) nested += "<d>";
    // Only text directly inside a child of the root counts: comments and nested elements split it
    // but their own text is skipped, so "0.2<b>9</b>5" gives 0.25, and a value one level deeper is
    // ignored. CDATA and character references count as text, an empty element or text that is no
    // number gives 0, the last of repeated children wins, and a prefixed name counts only when its
    // prefix is bound. A declared entity is refused; an undeclared one is kept as text.
    const Case cases[] = {
        {"<active_task>\n<checkpoint_cpu_time>150.5</checkpoint_cpu_time>\n"
         "<checkpoint_elapsed_time>300</checkpoint_elapsed_time>\n"
         "<fraction_done>0.25</fraction_done>\n</active_task>\n",
         {{150.5, 300, 0.25}}},
        {"<other><fraction_done> 0.25 </fraction_done></other>", {{-1, -1, 0.25}}},
        {"<a><fraction_done>0.2<!-- c -->5</fraction_done></a>", {{-1, -1, 0.25}}},
        {"<a><fraction_done>0.2<b>9</b>5</fraction_done></a>", {{-1, -1, 0.25}}},
        {"<a><fraction_done><![CDATA[0.75]]></fraction_done></a>", {{-1, -1, 0.75}}},
        {"<a><fraction_done>&#48;.5</fraction_done><checkpoint_cpu_time>&amp;</"
         "checkpoint_cpu_time></a>",
         {{0, -1, 0.5}}},
        {"<a><fraction_done/><checkpoint_elapsed_time a='1'>7</checkpoint_elapsed_time></a>",
         {{-1, 7, 0}}},
        {"<a><fraction_done>0.1</fraction_done><fraction_done>0.2</fraction_done></a>",
         {{-1, -1, 0.2}}},
        {"<a><x><fraction_done>0.9</fraction_done></x>text</a>", {{-1, -1, -1}}},
        {"<a><p:fraction_done xmlns:p='u'>0.5</p:fraction_done></a>", {{-1, -1, 0.5}}},
        {"<a><p:fraction_done>0.5</p:fraction_done></a>", {{-1, -1, -1}}},  // prefix unbound
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><fraction_done>0.5</fraction_done></a>",
         {{-1, -1, 0.5}}},
        {"\xEF\xBB\xBF<a><fraction_done>0.5</fraction_done></a>", {{-1, -1, 0.5}}},
        {"<a><fraction_done>0.5\xFF</fraction_done></a>", {{-1, -1, 0.5}}},  // mended, read
        {"<!DOCTYPE a [<!ENTITY e \"1\">]><a><fraction_done>&e;</fraction_done></a>", std::nullopt},
        {"<a><fraction_done>0.5</fraction_done>", std::nullopt},
        {"<a><fraction_done>&e;</fraction_done></a>", {{-1, -1, 0}}},  // mended to "&amp;e;"
        {"<a>" + nested + "</a>", std::nullopt},  // deeper than the library's limit
        {"", std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto checkpoint = readTaskCheckpoint(dir.write("boinc_task_state.xml", c.content));
        // The presence check is an ASSERT so a mismatch ends the case before *c.values is read
        // from an empty optional.
        ASSERT_EQ(checkpoint.has_value(), c.values.has_value()) << c.content.substr(0, 80);
        if (!checkpoint) continue;
        EXPECT_EQ(checkpoint->cpu_time, (*c.values)[0]) << c.content;
        EXPECT_EQ(checkpoint->elapsed_time, (*c.values)[1]) << c.content;
        EXPECT_EQ(checkpoint->fraction_done, (*c.values)[2]) << c.content;
        // Every accepted checkpoint must carry a positive written value.
        EXPECT_GT(checkpoint->written, 0);
    }
}

TEST(UpdateProgress, StateSahComesFirst) {
    TempDir dir;
    dir.write("slots/7/state.sah", "<prog>0.40000000</prog>\n");
    wu alone = runningRecord(7);  // with nothing else in the slot, the state file's CPU time
    std::ostringstream err;
    // With only state.sah, the percent comes from its prog line, 0.4 giving 40, while cpu_used
    // keeps 100 and elapsed_used stays negative, no elapsed time being known.
    updateProgress(alone, dir.slots(), err);
    EXPECT_EQ(alone.current_progress, 40.0f);
    EXPECT_EQ(alone.cpu_used, 100.0f);
    EXPECT_LT(alone.elapsed_used, 0);

    dir.write("slots/7/boinc_task_state.xml",
              "<active_task><fraction_done>0.9</fraction_done><checkpoint_cpu_time>500"
              "</checkpoint_cpu_time><checkpoint_elapsed_time>900</checkpoint_elapsed_time></"
              "active_task>");
    wu record = runningRecord(7);
    updateProgress(record, dir.slots(), err);
    EXPECT_TRUE(record.in_progress);
    // current_progress still comes from state.sah, 40 and not the checkpoint's 90.
    EXPECT_EQ(record.current_progress, 40.0f);
    // The client's fresher checkpoint gives the CPU time and the time-left basis.
    EXPECT_EQ(record.cpu_used, 500.0f);
    EXPECT_EQ(record.elapsed_used, 900);
    // elapsed_progress is fraction_done times 100: 0.9 gives 90.
    EXPECT_EQ(record.elapsed_progress, 90.0f);
    // Nothing goes to the error stream while state.sah can be opened.
    EXPECT_EQ(err.str(), "");
}

TEST(UpdateProgress, ClientCheckpointsServeAppsWithoutStateSah) {
    TempDir dir;
    dir.write("slots/3/boinc_task_state.xml",
              "<active_task>\n<result_name>r</result_name>\n<checkpoint_cpu_time>150.5</"
              "checkpoint_cpu_time>\n"
              "<checkpoint_elapsed_time>300</checkpoint_elapsed_time>\n<fraction_done>0.250000</"
              "fraction_done>\n</active_task>\n");
    wu record = runningRecord(3);
    // The record's own checkpoint, 10% at 100 seconds, is older than the slot's 25% at 300
    // seconds, and the slot's wins.
    record.checkpoint_fraction = 0.1;
    record.checkpoint_elapsed = 100;
    std::ostringstream err;
    updateProgress(record, dir.slots(), err);
    EXPECT_TRUE(record.in_progress);
    // With no state.sah, the displayed progress is fraction_done times 100: 0.25 gives 25.
    EXPECT_EQ(record.current_progress, 25.0f);
    EXPECT_EQ(record.cpu_used, 150.5f);
    EXPECT_EQ(record.elapsed_used, 300);
    EXPECT_EQ(record.elapsed_progress, 25.0f);
    EXPECT_EQ(err.str(), "");

    wu from_state_file = runningRecord(4);  // nothing in its slot but the state file's checkpoint
    from_state_file.checkpoint_fraction = 0.1;
    from_state_file.checkpoint_elapsed = 100;
    updateProgress(from_state_file, dir.slots(), err);
    EXPECT_TRUE(from_state_file.in_progress);
    // Slot 4 holds nothing, so progress and elapsed time come from the record's own checkpoint
    // fields: 0.1 gives 10%.
    EXPECT_FLOAT_EQ(from_state_file.current_progress, 10.0f);
    EXPECT_EQ(from_state_file.elapsed_used, 100);
    // No "Cannot open" line is written for slot 4, although it has no state.sah.
    EXPECT_EQ(err.str(), "");
}

TEST(UpdateProgress, CheckpointCaughtBeingRewrittenKeepsTheFresherOne) {
    TempDir dir;
    const std::string checkpoint =
        dir.write("slots/3/boinc_task_state.xml",
                  "<active_task>\n<checkpoint_elapsed_time>300</checkpoint_elapsed_time>\n"
                  "<fraction_done>0.250000</fraction_done>\n</active_task>\n");
    wu record = runningRecord(3);
    record.checkpoint_fraction = 0.0;  // the state file's, written when the task started
    record.checkpoint_elapsed = 0;
    std::ostringstream err;
    updateProgress(record, dir.slots(), err);
    // The first pass takes 25% from the slot's checkpoint.
    ASSERT_EQ(record.current_progress, 25.0f);
    // The next pass meets the file truncated by the client, before its new content.
    dir.write("slots/3/boinc_task_state.xml", "");
    // The emptied file gives nothing, and the same record passed again keeps what the first pass
    // found instead of falling back to its own 0% at 0 seconds; this holds only when
    // updateProgress is handed the same record on every pass.
    updateProgress(record, dir.slots(), err);
    EXPECT_EQ(record.current_progress, 25.0f);
    EXPECT_EQ(record.elapsed_used, 300);
    EXPECT_EQ(err.str(), "");
}

TEST(UpdateProgress, NoSourceLeavesTheRecordAlone) {
    TempDir dir;
    dir.write("slots/1/state.sah", "");  // caught while being rewritten
    dir.write("slots/1/boinc_task_state.xml", "<active_task><fraction");  // likewise
    std::ostringstream err;
    wu record = runningRecord(1);
    updateProgress(record, dir.slots(), err);
    // Neither file gives a value, so in_progress stays false.
    EXPECT_FALSE(record.in_progress);
    EXPECT_EQ(err.str(), "");  // a state.sah was there

    wu missing = runningRecord(2);
    updateProgress(missing, dir.slots(), err);
    EXPECT_FALSE(missing.in_progress);
    EXPECT_EQ(missing.current_progress, 0.0f);
    // The message joins dir.slots(), the slot number and "/state.sah", so dir.slots() must end
    // with a separator.
    EXPECT_EQ(err.str(), "Cannot open " + dir.slots() + "2/state.sah\n");
}

TEST(SlotStartTime, WorkUnitFileThenLinkFilesThenInitData) {
    TempDir dir;
    const auto stamp = testing::setModificationTime;
    stamp(dir.write("slots/0/work_unit.sah", "x"), 1000);
    stamp(dir.write("slots/0/init_data.xml", "<app_init_data/>"), 5000);
    stamp(dir.write("slots/1/app_input", "<soft_link>../../projects/p/in</soft_link>"), 2000);
    stamp(dir.write("slots/1/app_exe", "<soft_link>../../projects/p/exe</soft_link>"), 1900);
    stamp(dir.write("slots/1/stderr.txt", "output"), 1500);
    stamp(dir.write("slots/1/init_data.xml", "<app_init_data/>"), 5000);
    stamp(dir.write("slots/2/init_data.xml", "<app_init_data/>"), 5000);
    // Slot 0: work_unit.sah's 1000 wins over init_data.xml's 5000.
    EXPECT_EQ(slotStartTime(dir.slots(), 0), 1000);
    // Slot 1 has no work_unit.sah; the older soft-link file, app_exe at 1900, is taken, not
    // stderr.txt at 1500 and not init_data.xml.
    EXPECT_EQ(slotStartTime(dir.slots(), 1), 1900);
    // With only init_data.xml in the slot, its time is used.
    EXPECT_EQ(slotStartTime(dir.slots(), 2), 5000);
    // A slot with no files gives no time at all.
    EXPECT_EQ(slotStartTime(dir.slots(), 3), std::nullopt);
}

}  // namespace
}  // namespace tovrik

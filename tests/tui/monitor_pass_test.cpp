// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor's passes over a data directory whose state file does not change: only the
// slot files that changed are read, only the tasks whose entries changed are told, and the
// Tasks tab's frame comes out as a frame built anew would.
#include "tui/monitor_pass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "read/cycle.h"
#include "test_support.h"
#include "tui/table_monitor_state.h"

namespace tovrik {
namespace {

using testing::TempDir;

constexpr int64_t kNow = 1797088493;  // 2026-12-12T15:14:53Z

// A task uploaded after its deadline (which stays not late), three queued tasks, then two
// running in slots 0 and 1, at 20 % and 50 %.
std::string stateFile() {
    std::string xml =
        "<client_state><project><master_url>https://alpha.example/</master_url>"
        "<project_name>Alpha</project_name></project>";
    for (int n = 0; n < 6; ++n)
        xml += "<workunit><name>wu_" + std::to_string(n) + "</name><app_name>app</app_name>" +
               "</workunit><result><name>wu_" + std::to_string(n) + "_0</name><wu_name>wu_" +
               std::to_string(n) + "</wu_name><state>" + (n == 0 ? "5" : "2") +
               "</state><report_deadline>" +
               std::to_string(n == 0 ? kNow - 86400 : kNow + 86400 + 60 * n) +
               "</report_deadline></result>";
    xml += "<active_task_set>";
    for (int slot = 0; slot < 2; ++slot)
        xml += "<active_task><result_name>wu_" + std::to_string(4 + slot) +
               "_0</result_name><active_task_state>1</active_task_state><slot>" +
               std::to_string(slot) + "</slot></active_task>";
    return xml + "</active_task_set></client_state>";
}

void writeProgress(const TempDir& dir, int slot, const std::string& fraction, time_t mtime) {
    testing::setModificationTime(dir.write("slots/" + std::to_string(slot) + "/state.sah",
                                           "<prog>" + fraction + "</prog>\n"),
                                 mtime);
}

struct Watched {
    TempDir dir;
    HostWatch watch;
    std::ostringstream out, err;

    Watched() {
        dir.write("client_state.xml", stateFile());
        writeProgress(dir, 0, "0.20000000", kNow - 100);
        writeProgress(dir, 1, "0.50000000", kNow - 100);
        watch.paths = buildPaths(dir.path());
        watch.stamps = stampStateFiles(watch.paths);
        EXPECT_EQ(loadWorkunits(watch.paths, watch.list, out, err), ReadStatus::kOk);
    }
    PassOutcome pass() { return watchPass(watch, false, kNow, out, err); }
};

void expectSameFrame(const TableFrame& frame, const TableFrame& fresh) {
    EXPECT_EQ(frame.shown, fresh.shown);
    EXPECT_EQ(frame.cells, fresh.cells);
    EXPECT_EQ(frame.counts, fresh.counts);
    EXPECT_EQ(frame.late, fresh.late);
    EXPECT_EQ(frame.widths.of, fresh.widths.of);
    EXPECT_EQ(frame.row_of, fresh.row_of);
}

TEST(MonitorPass, AnIdlePassChangesNothingAndAChangedSlotFileChangesOnlyItsTasksRow) {
    // The task in slot 1 goes from 50 % to 75 % (or to 5 %, behind the one in slot 0, which
    // moves it in the order of progress).
    struct Case {
        SortKey sort;
        const char* fraction;
        FrameUpdate update;
    } cases[] = {
        {SortKey::kDeadline, "0.75000000", FrameUpdate::kRows},
        {SortKey::kProgress, "0.75000000", FrameUpdate::kRows},
        {SortKey::kProgress, "0.05000000", FrameUpdate::kRebuilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sortKeyName(c.sort));
        Watched w;
        ASSERT_EQ(w.pass().change, PassChange::kAll);  // the first pass builds the tasks
        EXPECT_EQ(w.pass().change, PassChange::kNone);
        EXPECT_EQ(w.pass().change, PassChange::kNone);
        TaskQuery query;
        query.sort = c.sort;
        const TableState state = initialState(query);
        TableFrame frame = buildFrame(w.watch.model, state, true);
        const TableFrame old = frame;
        const size_t row = frame.row_of[5];
        ASSERT_EQ(frame.cells[row][static_cast<size_t>(Column::kProgress)], "50.0%");

        writeProgress(w.dir, 1, c.fraction, kNow - 10);
        const PassOutcome outcome = w.pass();
        ASSERT_EQ(outcome.change, PassChange::kTasks);
        EXPECT_EQ(outcome.tasks, std::vector<size_t>{5});
        ASSERT_EQ(outcome.before.size(), 1u);
        EXPECT_EQ(outcome.before[0].progress, 50.0f);
        EXPECT_EQ(updateFrame(frame, w.watch.model, state, true, outcome.tasks, outcome.before),
                  c.update);
        expectSameFrame(frame, buildFrame(w.watch.model, state, true));
        const std::string shown = std::string(c.fraction).substr(2, 2) + ".0%";
        EXPECT_EQ(frame.cells[frame.row_of[5]][static_cast<size_t>(Column::kProgress)],
                  shown[0] == '0' ? shown.substr(1) : shown);
        if (c.update == FrameUpdate::kRows) {
            for (size_t r = 0; r < frame.cells.size(); ++r)
                EXPECT_EQ(frame.cells[r] == old.cells[r], r != row) << r;
        }
        // The file read, the next pass has nothing to do.
        EXPECT_EQ(w.pass().change, PassChange::kNone);
    }
}

TEST(MonitorPass, TheModelIsBuiltAnewWhenTheStateFileChangesOrTheClockGoesBack) {
    Watched w;
    ASSERT_EQ(w.pass().change, PassChange::kAll);
    EXPECT_EQ(watchPass(w.watch, true, kNow, w.out, w.err).change, PassChange::kAll);  // r
    EXPECT_EQ(w.pass().change, PassChange::kNone);
    // A state file written anew is read again.
    w.dir.write("client_state.xml", stateFile() + "\n");
    ASSERT_EQ(w.pass().change, PassChange::kAll);
    EXPECT_EQ(watchPass(w.watch, false, kNow + 1, w.out, w.err).change, PassChange::kNone);
    EXPECT_EQ(watchPass(w.watch, false, kNow, w.out, w.err).change, PassChange::kAll);  // back
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// --history as the driver runs it: project names from the state file or the job logs' files.
#include "cli/history_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "history_fixture.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::kHistoryNow;
using testing::TempDir;

// A default TerminalTraits, passed to every run below.
const TerminalTraits kPiped{};

// Only the history flag is set, plus JSON output when asked, so each run uses the defaults for
// everything else.
Options historyOptions(bool json = false) {
    Options options;
    options.opt_history = 1;
    options.opt_json = json ? 1 : 0;
    return options;
}

TEST(HistoryRun, NamesFromTheStateFileAndOneLineForSkippedLines) {
    const TempDir dir;
    testing::writeHistoryFixture(dir);
    std::ostringstream out, err;
    EXPECT_EQ(runHistory(historyOptions(), buildPaths(dir.path()), out, err, kPiped, kHistoryNow),
              0);
    // Only the first line is compared: the heading with the range of days covered, up to
    // kHistoryNow.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')),
              "Tasks finished from 2026-12-07 to 2026-12-13 (7 days, local time)");
    EXPECT_NE(out.str().find("\nAlpha@Home\n"), std::string::npos);
    EXPECT_NE(out.str().find("\nbeta.example.net\n"), std::string::npos);
    // The unreadable lines are reported as one count, not one line each.
    EXPECT_EQ(err.str(), "tovrik: 5 lines of the job logs could not be read and were skipped\n");

    std::ostringstream json, json_err;
    EXPECT_EQ(runHistory(historyOptions(true), buildPaths(dir.path()), json, json_err, kPiped,
                         kHistoryNow),
              0);
    EXPECT_EQ(nlohmann::json::parse(json.str())["projects"][0]["project"], "Alpha@Home");
    // The JSON run reports the same skipped lines on err as the text run.
    EXPECT_EQ(json_err.str(), err.str());
}

TEST(HistoryRun, WithoutAStateFileTheLogsAreNamedByFile) {
    const TempDir dir;
    testing::writeHistoryFixture(dir);
    // A state file cut short cannot be read, so the projects must be named by their job log files
    // and Alpha@Home must not appear.
    dir.write("client_state.xml", "<client_state><project>");
    std::ostringstream out, err;
    EXPECT_EQ(runHistory(historyOptions(), buildPaths(dir.path()), out, err, kPiped, kHistoryNow),
              0);
    EXPECT_NE(out.str().find("\njob_log_alpha.example.org_alpha.txt\n  Tasks finished     : 4\n"),
              std::string::npos);
    EXPECT_EQ(out.str().find("Alpha@Home"), std::string::npos);
    EXPECT_EQ(err.str(),
              "tovrik: the state file could not be read: projects are named by their job log "
              "files\n"
              "tovrik: 5 lines of the job logs could not be read and were skipped\n");
}

// A directory with a state file but no job logs succeeds with the empty message; a missing
// directory gives status 1 and nothing on out.
TEST(HistoryRun, NoJobLogAndNoDirectory) {
    const TempDir dir;
    dir.write("client_state.xml", testing::kHistoryState);
    std::ostringstream out, err;
    EXPECT_EQ(runHistory(historyOptions(), buildPaths(dir.path()), out, err, kPiped, kHistoryNow),
              0);
    EXPECT_EQ(out.str(), "no finished tasks recorded\n");
    EXPECT_EQ(err.str(), "");

    std::ostringstream none_out, none_err;
    EXPECT_EQ(runHistory(historyOptions(), buildPaths(dir.path() + "/absent"), none_out, none_err,
                         kPiped, kHistoryNow),
              1);
    EXPECT_EQ(none_out.str(), "");
    EXPECT_EQ(none_err.str(), "tovrik: " + dir.path() + "/absent is not a directory\n");
}

}  // namespace
}  // namespace tovrik

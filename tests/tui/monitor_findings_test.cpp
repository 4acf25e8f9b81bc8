// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor's findings in the monitor: the title's count, a row's own findings, the tab.
#include "tui/monitor_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrik {
namespace {

// Four findings: one problem, two warnings (one about a task, one about a transfer) and one note;
// the detail lines name the task a_0 and the transfer b_0_r1 that the row lookups below must
// match.
std::vector<Finding> someFindings() {
    return {
        {Severity::kProblem, "project", "Alpha", "Alpha will get no new tasks.", {}, "tovrik x"},
        {Severity::kWarning,
         "task",
         "Alpha",
         "1 task of Alpha will miss the deadline.",
         {"a_0: deadline 2026-12-20 10:00"},
         ""},
        {Severity::kWarning,
         "transfer",
         "Beta",
         "2 uploads of Beta pending for over an hour.",
         {"oldest: b_0_r1"},
         ""},
        {Severity::kNote, "host", "", "A note.", {}, ""},
    };
}

// Only problems and warnings are counted, in the form "1 problem, 2 warnings"; with nothing to
// count the text is empty.
TEST(MonitorFindings, CountsProblemsAndWarningsOnly) {
    EXPECT_EQ(findingsCount(someFindings()), "1 problem, 2 warnings");
    EXPECT_EQ(findingsCount({}), "");
    EXPECT_EQ(findingsCount({someFindings()[3]}), "");  // a note is no trouble
}

// A task row gets a finding only when the finding's detail names that task; a project row gets its
// own finding and those of its tasks, which is two for Alpha.
TEST(MonitorFindings, EachRowGetsItsOwn) {
    const std::vector<Finding> findings = someFindings();
    // The line is the severity label padded to 21 characters, then ": " and the finding's text.
    EXPECT_EQ(taskFindingLines(findings, "Alpha", "a_0"),
              std::vector<std::string>{"Warning              : 1 task of Alpha will miss the "
                                       "deadline."});
    EXPECT_TRUE(taskFindingLines(findings, "Alpha", "a_1").empty());  // not named
    EXPECT_EQ(projectFindingLines(findings, "Alpha").size(), 2u);     // its own and its task's
    EXPECT_EQ(transferFindingLines(findings, "Beta", "b_0_r1").size(), 1u);
    EXPECT_TRUE(transferFindingLines(findings, "Alpha", "a_0_r0").empty());
}

// With no findings there is a single line; at width 40 the lines must be wrapped so that each one
// fits in 40 characters.
TEST(MonitorFindings, TheTabHasWhatTheDoctorPrints) {
    EXPECT_EQ(doctorLines({}, 80), std::vector<std::string>{"No problems found"});
    const std::vector<std::string> lines = doctorLines(someFindings(), 40);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
}

}  // namespace
}  // namespace tovrik

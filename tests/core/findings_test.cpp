// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/findings.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// Sets only the severity and the sentence; every other field of the Finding keeps its default.
Finding of(Severity severity, const char* sentence) {
    Finding finding;
    finding.severity = severity;
    finding.sentence = sentence;
    return finding;
}

// The highest severity present decides: no findings or only notes give 0, any warning gives 1, and
// any problem gives 2 even beside a warning.
TEST(Findings, ExitStatusFollowsTheMonitoringPluginConvention) {
    EXPECT_EQ(doctorExitStatus({}), 0);
    EXPECT_EQ(doctorExitStatus({of(Severity::kNote, "n")}), 0);
    EXPECT_EQ(doctorExitStatus({of(Severity::kNote, "n"), of(Severity::kWarning, "w")}), 1);
    EXPECT_EQ(doctorExitStatus({of(Severity::kWarning, "w"), of(Severity::kProblem, "p")}), 2);
}

TEST(Findings, SortPutsProblemsFirstAndKeepsTheRulesOrder) {
    // Severities are interleaved so that the result shows both the grouping and the stability: p1
    // stays before p2 and w1 before w2, as given.
    std::vector<Finding> findings = {of(Severity::kNote, "n1"), of(Severity::kWarning, "w1"),
                                     of(Severity::kProblem, "p1"), of(Severity::kWarning, "w2"),
                                     of(Severity::kProblem, "p2")};
    sortFindings(findings);
    std::string order;
    // Each sentence is followed by a space, so the expected string ends with one.
    for (const Finding& finding : findings) order += finding.sentence + " ";
    EXPECT_EQ(order, "p1 p2 w1 w2 n1 ");
}

// Words with no character a shell treats specially stay bare. Others are wrapped in single quotes,
// and an embedded quote becomes '\'' (close, escaped quote, reopen). The empty word becomes '' so
// that it still counts as one argument.
TEST(Findings, ShellWordQuotesWhatAShellWouldSplitOrExpand) {
    EXPECT_EQ(shellWord("Einstein@Home"), "Einstein@Home");
    EXPECT_EQ(shellWord("World Community Grid"), "'World Community Grid'");
    EXPECT_EQ(shellWord("it's $HOME"), "'it'\\''s $HOME'");
    EXPECT_EQ(shellWord(""), "''");
    EXPECT_EQ(shellWord("a;rm -rf"), "'a;rm -rf'");
}

// At most the two largest units are shown: 40 min 5 s gives "40 min", 5 h 12 min keeps its
// minutes, and 3 days drops the 5 s.
TEST(Findings, SpansAndTimesInPlainWords) {
    EXPECT_EQ(spanText(12), "12 s");
    EXPECT_EQ(spanText(40 * 60 + 5), "40 min");
    EXPECT_EQ(spanText(5 * 3600 + 12 * 60), "5 h 12 min");
    EXPECT_EQ(spanText(3 * 86400 + 5), "3 days");
    EXPECT_EQ(spanText(-30), "0 s");  // a time in the future is no negative span
    // A time of 0 means the time is not known.
    EXPECT_EQ(findingTime(0), "unknown");
    EXPECT_EQ(findingTime(86400), "1970-01-02 00:00:00");  // the tests run with TZ=UTC
}

}  // namespace
}  // namespace tovrik

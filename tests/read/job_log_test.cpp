// SPDX-License-Identifier: GPL-3.0-or-later
// The job log reader: the line format and its faults, reading in pieces, files that are not
// job logs, and the totals of whole logs.

#include "read/job_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "history_fixture.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// A complete line in the layout the client writes today: the finish time, then the keys ue, ct,
// fe, nm, et and es in that fixed order, each followed by its value; later tests cut it, append to
// it or splice it.
constexpr const char* kLine =
    "1797163199 ue 5362.095746 ct 19643.120000 fe 43200000000000 nm h1_0583.45_O3aC01_0 "
    "et 5922.558134 es 0";

// The true argument says the line ended with a line feed. Every field is compared exactly, so the
// decimal text must convert to the same double a standard conversion gives, and fe's
// fourteen-digit integer must come out as that whole number.
TEST(JobLogLine, ReadsEveryFieldOfTodaysLayout) {
    const auto entry = parseJobLogLine(kLine, true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->finished, 1797163199);
    EXPECT_EQ(entry->estimate, 5362.095746);
    EXPECT_EQ(entry->cpu, 19643.12);
    EXPECT_EQ(entry->fpops, 43200000000000.0);
    EXPECT_EQ(entry->name, "h1_0583.45_O3aC01_0");
    EXPECT_EQ(entry->elapsed, 5922.558134);
    EXPECT_EQ(entry->exit_status, 0);
}

// The second argument decides whether a line that stops after et counts as complete; only then is
// es taken as absent and exit_status left at 0.
TEST(JobLogLine, OlderLayoutWithoutExitStatusOnlyWhenTheLineEnded) {
    const std::string old = "1300000000 ue 100.000000 ct 90.000000 fe 5 nm old_0 et 95.500000";
    const auto entry = parseJobLogLine(old, true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->elapsed, 95.5);
    EXPECT_EQ(entry->exit_status, 0);
    // Without its line feed it may be today's layout cut short after the elapsed time.
    EXPECT_FALSE(parseJobLogLine(old, false));
    // kLine carries every field up to es, so it parses even without its line feed.
    EXPECT_TRUE(parseJobLogLine(kLine, false));
}

// Every case must be refused although each is passed as a terminated line. Numbers are plain
// decimals only: an optional minus, digits, and a point only if digits follow, so exponents, inf,
// nan, a plus sign, "5." and ".5" all fail. In "two lines run together" the first 40 bytes end
// inside ct's value, which then runs into the second line's finish time, so ue turns up where fe
// belongs. Cutting base to 70 bytes ends inside the name, and a trailing carriage return is not
// skipped as a blank.
TEST(JobLogLine, RefusesWhatTheClientNeverWrites) {
    const std::string base = kLine;
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"empty", ""},
        {"garbage", "garbage"},
        {"a name with a space",
         "1797163199 ue 1.000000 ct 1.000000 fe 1 nm two words et 1.000000 es 0"},
        {"no name", "1797163199 ue 1.000000 ct 1.000000 fe 1 nm et 1.000000 es 0"},
        {"cut in the name", base.substr(0, 70)},
        {"cut after a key", base.substr(0, base.size() - 2)},
        {"keys swapped", "1797163199 ct 1.000000 ue 1.000000 fe 1 nm a et 1.000000 es 0"},
        {"a field more", base + " xx 1"},
        {"two lines run together", base.substr(0, 40) + base},
        {"exponent", "1797163199 ue 1e5 ct 1.000000 fe 1 nm a et 1.000000 es 0"},
        {"infinity", "1797163199 ue inf ct 1.000000 fe 1 nm a et 1.000000 es 0"},
        {"not a number", "1797163199 ue 1.000000 ct nan fe 1 nm a et 1.000000 es 0"},
        {"point without digits", "1797163199 ue 5. ct 1.000000 fe 1 nm a et 1.000000 es 0"},
        {"no digits before the point", "1797163199 ue .5 ct 1.0 fe 1 nm a et 1.0 es 0"},
        {"plus sign", "+1797163199 ue 1.0 ct 1.0 fe 1 nm a et 1.0 es 0"},
        {"two minus signs", "1797163199 ue --1.0 ct 1.0 fe 1 nm a et 1.0 es 0"},
        {"exit status with a point", "1797163199 ue 1.0 ct 1.0 fe 1 nm a et 1.0 es 0.5"},
        {"exit status missing", "1797163199 ue 1.0 ct 1.0 fe 1 nm a et 1.0 es"},
        {"carriage return", base + "\r"},
    };
    // The case's label is streamed with any failure so that the failing case names itself.
    for (const auto& c : cases) EXPECT_FALSE(parseJobLogLine(c.line, true)) << c.what;
}

// Spaces and tabs before, between and after fields are skipped, a leading minus is accepted for
// the decimal fields and for es, and fe may be 0.
TEST(JobLogLine, BlanksBetweenFieldsAndSignsAreRead) {
    const auto entry =
        parseJobLogLine("  1797163199\tue 1.5  ct -2.25 fe 0 nm a et 3.000000 es -9  ", true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->estimate, 1.5);
    EXPECT_EQ(entry->cpu, -2.25);
    EXPECT_EQ(entry->exit_status, -9);
}

// Values outside a type's range are clamped rather than refused: finished to the int64 bounds, the
// decimal fields to plus or minus DBL_MAX, es to the int32 bounds.
TEST(JobLogLine, NumbersOutOfRangeSaturate) {
    // A 1 followed by 400 zeros, near 1e400 and so above DBL_MAX, which is about 1.8e308.
    const std::string huge = "1" + std::string(400, '0') + ".000000";
    // About 1e-401, below the smallest positive double, so fe reads as 0.0 instead of failing.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const auto entry = parseJobLogLine("99999999999999999999999 ue " + huge + " ct -" + huge +
                                           " fe " + tiny + " nm a et 1.000000 es 99999999999",
                                       true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->finished, INT64_MAX);
    EXPECT_EQ(entry->estimate, DBL_MAX);
    EXPECT_EQ(entry->cpu, -DBL_MAX);
    EXPECT_EQ(entry->fpops, 0.0);
    EXPECT_EQ(entry->exit_status, INT32_MAX);
    // The same limits hold on the negative side for the two integer fields.
    const auto negative = parseJobLogLine(
        "-99999999999999999999999 ue 1.0 ct 1.0 fe 1 nm a et 1.0 es -99999999999", true);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->finished, INT64_MIN);
    EXPECT_EQ(negative->exit_status, INT32_MIN);
}

// The quick conversion of short numbers must give the very double a full conversion gives.
TEST(JobLogLine, NumbersReadAsStrtodReadsThem) {
    // The fixed seed makes every run draw the same 20000 numbers, so a failure can be repeated.
    std::mt19937_64 random(13);
    // Exponents from -3 to 16 give text from "0.001000" up to seventeen-digit integers, covering
    // both short and long digit strings.
    std::uniform_real_distribution<double> magnitude(-3, 16);
    for (int i = 0; i < 20000; ++i) {
        char number[64];
        const double value = std::pow(10.0, magnitude(random));
        // Odd i prints six decimals and even i prints no fraction at all, so both the point form
        // and the integer form are checked.
        snprintf(number, sizeof number, i % 2 ? "%f" : "%.0f", value);
        const std::string line = std::string("1 ue ") + number + " ct 0.0 fe 0 nm a et 0.0 es 0";
        const auto entry = parseJobLogLine(line, true);
        ASSERT_TRUE(entry) << line;
        // Equality is exact, not within a tolerance: a difference in the last bit fails.
        EXPECT_EQ(entry->estimate, strtod(number, nullptr)) << number;
    }
}

// What one pass over a text yields: the names in the order the visitor saw them and the scan's own
// entry and skip counts; the defaulted comparison lets a scan in pieces be checked against a scan
// in one piece.
struct Seen {
    std::vector<std::string> names;
    uint64_t entries = 0;
    uint64_t skipped = 0;
    bool operator==(const Seen&) const = default;
};

// Reads text handed over in pieces of the given size.
Seen scanInPieces(const std::string& text, size_t piece) {
    Seen seen;
    // One JobLogScan goes to every scanJobLog call and then to finishJobLog, since a line split
    // across pieces has to be joined from what earlier calls left in it.
    JobLogScan scan;
    const JobLogVisitor visit = [&seen](const JobLogEntry& entry) {
        seen.names.emplace_back(entry.name);
    };
    // substr stops at the end of the text, so a piece size that does not divide the length still
    // hands over each byte exactly once.
    for (size_t at = 0; at < text.size(); at += piece)
        scanJobLog(scan, std::string_view(text).substr(at, piece), visit);
    // Without this call the last line, which has no line feed, would never be visited; the test
    // text below ends with "e" in just that way.
    finishJobLog(scan, visit);
    seen.entries = scan.entries;
    seen.skipped = scan.skipped;
    return seen;
}

// The fixed part of the line plus the name gives the line's length, which the next test uses to
// build a line of exactly kMaxJobLogLine bytes.
std::string lineNamed(const std::string& name) {
    return "1797163199 ue 1.000000 ct 1.000000 fe 1 nm " + name + " et 1.000000 es 0";
}

TEST(JobLogScan, PiecesOfAnySizeReadAlike) {
    // The longest line read, one byte too long, then a line run together with the cut one.
    const std::string long_name(kMaxJobLogLine - lineNamed("").size(), 'n');
    const std::string longest = lineNamed(long_name);
    ASSERT_EQ(longest.size(), kMaxJobLogLine);
    // In order: a, the longest line, the overlong one, b, an empty line, c cut at 30 bytes with d
    // run onto it, a line of z three times the limit, and e with no final line feed.
    const std::string text = lineNamed("a") + "\n" + longest + "\n" + longest + "x\n" +
                             lineNamed("b") + "\n\n" + lineNamed("c").substr(0, 30) +
                             lineNamed("d") + "\n" + std::string(3 * kMaxJobLogLine, 'z') + "\n" +
                             lineNamed("e");
    const Seen whole = scanInPieces(text, text.size());
    EXPECT_EQ(whole.names, (std::vector<std::string>{"a", long_name, "b", "e"}));
    EXPECT_EQ(whole.entries, 4u);
    EXPECT_EQ(whole.skipped, 4u);  // the overlong line, the empty one, c+d and the z line
    // One byte, small odd sizes and sizes either side of 4096 must each give the same names and
    // counts as the whole text in one piece.
    for (size_t piece : {1, 2, 3, 7, 64, 4095, 4096, 4097, 5000})
        EXPECT_EQ(scanInPieces(text, piece), whole) << "pieces of " << piece;
}

TEST(JobLogScan, LastLineWithoutLineFeed) {
    EXPECT_EQ(scanInPieces(lineNamed("whole"), 5).entries, 1u);  // written whole, feed missing
    // A last line cut after 50 bytes and left without a feed is skipped at finish, not read as an
    // entry.
    const Seen cut = scanInPieces(lineNamed("a") + "\n" + lineNamed("b").substr(0, 50), 5);
    EXPECT_EQ(cut.entries, 1u);
    EXPECT_EQ(cut.skipped, 1u);
    // An overlong run that never ends is counted as a single skip, not one for each piece of 100.
    const Seen overlong = scanInPieces(std::string(kMaxJobLogLine + 1, 'y'), 100);
    EXPECT_EQ(overlong.entries, 0u);
    EXPECT_EQ(overlong.skipped, 1u);
}

TEST(JobLogFile, WhatIsNoRegularFileCountsAsMissing) {
    const TempDir dir;
    const std::string fifo = dir.path() + "/job_log_fifo.txt";
    // A FIFO, a directory and a path that does not exist must each report kMissing rather than an
    // error.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    mkdir((dir.path() + "/job_log_dir.txt").c_str(), 0700);
    int visits = 0;
    const JobLogVisitor count = [&visits](const JobLogEntry&) { ++visits; };
    for (const char* name : {"job_log_fifo.txt", "job_log_dir.txt", "job_log_none.txt"})
        EXPECT_EQ(readJobLogFile(dir.path() + "/" + name, count).status, JobLogStatus::kMissing)
            << name;
    // One good line and one bad: the file reads as kRead, the bad line is only counted as skipped,
    // and the visitor is called once.
    const std::string file = dir.write("job_log_x.txt", lineNamed("a") + "\nbad\n");
    const JobLogRead read = readJobLogFile(file, count);
    EXPECT_EQ(read.status, JobLogStatus::kRead);
    EXPECT_EQ(read.entries, 1u);
    EXPECT_EQ(read.skipped, 1u);
    EXPECT_EQ(visits, 1);
    if (geteuid() != 0) {  // root reads whatever the permissions say
        // Mode 0 takes away read permission, which must give kUnreadable, kept apart from
        // kMissing.
        chmod(file.c_str(), 0);
        EXPECT_EQ(readJobLogFile(file, count).status, JobLogStatus::kUnreadable);
    }
}

TEST(JobLogSources, StateFileProjectsFirstThenOtherLogsByName) {
    const TempDir dir;
    // Besides two plain logs, the directory holds a log matching project b's URL, one with an
    // escape sequence in its name, a backup file, one with nothing between prefix and suffix, and
    // a statistics file; the last three appear nowhere in the result.
    dir.write("job_log_zeta.org.txt", "");
    dir.write("job_log_alpha.org.txt", "");
    dir.write("job_log_b.example.org_b.txt", "");
    dir.write("job_log_esc\x1b[31m.txt", "");
    dir.write("job_log_.txt.bak", "");
    dir.write("job_log_.txt", "");
    dir.write("statistics_alpha.org.xml", "");
    // The second project has no name and no log file; the third differs from the first only in its
    // scheme, maps to the same file and is dropped.
    const std::vector<Project> projects = {
        {"http://b.example.org/b/", "Bee", false, false},
        {"http://none.example.org/", "", false, false},
        {"https://b.example.org/b/", "Bee again", false, false},  // escapes alike: one log
    };
    const auto sources = findJobLogs(dir.path(), projects);
    std::vector<std::vector<std::string>> got;
    for (const JobLogSource& s : sources) got.push_back({s.project, s.master_url, s.file_name});
    // State-file projects come first in their own order, even without a file, an empty name
    // replaced by the URL without scheme and trailing slash; then each unclaimed log sorted by
    // file name, named after its file, with an empty URL. In the shown name the escape byte
    // becomes the replacement character, while file_name keeps the raw byte.
    const std::vector<std::vector<std::string>> want = {
        {"Bee", "http://b.example.org/b/", "job_log_b.example.org_b.txt"},
        {"none.example.org", "http://none.example.org/", "job_log_none.example.org.txt"},
        {"job_log_alpha.org.txt", "", "job_log_alpha.org.txt"},
        {"job_log_esc\xEF\xBF\xBD[31m.txt", "", "job_log_esc\x1b[31m.txt"},
        {"job_log_zeta.org.txt", "", "job_log_zeta.org.txt"},
    };
    EXPECT_EQ(got, want);
    // A directory that cannot be listed still gives the state file's projects.
    EXPECT_EQ(findJobLogs(dir.path() + "/absent", projects).size(), 2u);
}

TEST(JobLogTotals, WholeLogsOfEveryProject) {
    const TempDir dir;
    testing::writeHistoryFixture(dir);
    uint64_t skipped = 0;
    const std::vector<Project> projects = {
        {"http://alpha.example.org/alpha/", "Alpha@Home", false, false},
        {"https://beta.example.net/", "", false, false},
        {"http://gamma.example.com/", "Gamma", false, false},
    };
    // Lines refused in every log are counted into skipped, which starts at zero here.
    const auto totals = jobLogTotals(dir.path(), projects, skipped);
    ASSERT_EQ(totals.size(), 3u);  // Gamma has no job log
    EXPECT_EQ(totals[0].project, "Alpha@Home");
    EXPECT_EQ(totals[0].tasks, 6u);
    EXPECT_EQ(totals[0].elapsed_seconds, 3410.0);
    EXPECT_EQ(totals[0].cpu_seconds, 2800.0);
    // A project with an empty name is shown by its URL without scheme and trailing slash.
    EXPECT_EQ(totals[1].project, "beta.example.net");
    EXPECT_EQ(totals[1].tasks, 2u);
    EXPECT_EQ(totals[1].elapsed_seconds, 700.5);
    EXPECT_EQ(totals[1].cpu_seconds, 350.25);
    // A log that no project claims is listed under its file name, after the state file's projects.
    EXPECT_EQ(totals[2].project, "job_log_old.example.com_delta.txt");
    EXPECT_EQ(totals[2].tasks, 2u);
    EXPECT_EQ(totals[2].elapsed_seconds, 30.0);
    EXPECT_EQ(totals[2].cpu_seconds, 15.0);
    EXPECT_EQ(skipped, 5u);  // Alpha: garbage, a name with a space, the cut last line; Beta: 2
}

TEST(JobLogTotals, SumsSaturate) {
    const TempDir dir;
    // Each line's ct and et read as DBL_MAX, since the parser clamps the 401-digit value.
    const std::string huge = "1" + std::string(400, '0') + ".000000";
    const std::string line = "1 ue 1.0 ct " + huge + " fe 1 nm a et " + huge + " es 0\n";
    dir.write("job_log_big.txt", line + line + line);
    uint64_t skipped = 0;
    // With no projects given, the single log in the directory is still totalled, under its file
    // name.
    const auto totals = jobLogTotals(dir.path(), {}, skipped);
    ASSERT_EQ(totals.size(), 1u);
    // Adding DBL_MAX three times would overflow to infinity in plain double arithmetic; the sums
    // must stay at DBL_MAX.
    EXPECT_EQ(totals[0].elapsed_seconds, DBL_MAX);
    EXPECT_EQ(totals[0].cpu_seconds, DBL_MAX);
    EXPECT_EQ(totals[0].tasks, 3u);
}

}  // namespace
}  // namespace tovrik

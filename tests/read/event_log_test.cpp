// SPDX-License-Identifier: GPL-3.0-or-later
// The event log: its line format, how lines make messages, reading from the end, and
// following a file through the client's rotation.

#include "read/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

std::vector<LogMessage> readAll(const std::vector<std::string>& paths, const LogFilter& filter,
                                uint64_t count) {
    std::vector<LogMessage> messages;
    readLogFiles(paths, filter, count, [&](const LogMessage& m) { messages.push_back(m); });
    return messages;
}

std::vector<std::string> texts(const std::vector<LogMessage>& messages) {
    std::vector<std::string> all;
    for (const LogMessage& m : messages) all.push_back("[" + m.project + "] " + m.text);
    return all;
}

TEST(LogHeader, LineFormatTable) {
    struct Case {
        const char* line;
        bool header;
        const char* project;
        const char* text;
    };
    const Case cases[] = {
        {"16-Nov-2010 13:07:18 [---] Starting BOINC client", true, "", "Starting BOINC client"},
        {"16-Nov-2010 13:07:18 [SETI@home] Sending scheduler request", true, "SETI@home",
         "Sending scheduler request"},
        {"16-Nov-2010 13:07:18 [Stats Test] [sched_op] Reason: x", true, "Stats Test",
         "[sched_op] Reason: x"},
        {"16-Nov-2010 13:07:20 [---]    max disk usage: 0.35GB", true, "",
         "   max disk usage: 0.35GB"},
        {"16-Nov-2010 13:07:18 Initialization completed", true, "", "Initialization completed"},
        {"16-Nov-2010 13:07:18", true, "", ""},
        {"16-Nov-2010 13:07:18 [a]b] text", true, "a]b", "text"},
        {"16-Nov-2010 13:07:18 [unclosed text", true, "", "[unclosed text"},
        {"Initialization completed", false, "", ""},
        {"    continued", false, "", ""},
        {"16-Noi-2010 13:07:18 [---] month in another language", false, "", ""},
        {"16-nov-2010 13:07:18 [---] lower case month", false, "", ""},
        {"32-Nov-2010 13:07:18 [---] day", false, "", ""},
        {"16-Nov-2010 24:07:18 [---] hour", false, "", ""},
        {"16-Nov-2010 13:07:18x[---] no blank", false, "", ""},
        {"16-Nov-2010 13:7:18 [---] short", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& test : cases) {
        const auto header = parseLogHeader(test.line);
        ASSERT_EQ(header.has_value(), test.header) << test.line;
        if (!header) continue;
        EXPECT_EQ(header->project, test.project) << test.line;
        EXPECT_EQ(header->text, test.text) << test.line;
    }
    const auto time = parseLogHeader("05-Feb-2026 09:08:07 [---] x");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->year, 2026);
    EXPECT_EQ(time->month, 2);
    EXPECT_EQ(time->day, 5);
    EXPECT_EQ(time->hour * 3600 + time->minute * 60 + time->second, 9 * 3600 + 8 * 60 + 7);
}

constexpr const char* kLog =
    "stray before any header\n"
    "13-Dec-2026 10:00:00 [---] Starting BOINC client version 7.20.5\n"
    "13-Dec-2026 10:00:01 [Stats Test] Message from server: first\n"
    "    second line, indented\n"
    "\n"
    "Initialization completed\n"
    "13-Dec-2026 10:00:02 [Other] Scheduler request failed: Couldn't connect to server\n"
    "13-Dec-2026 10:00:03 Untagged with a time\n"
    "13-Dec-2026 10:00:04 [Stats Test] last, with no line feed";

TEST(EventLog, LinesMakeMessagesWithTheirContinuations) {
    TempDir dir;
    const std::string path = dir.write("stdoutdae.txt", kLog);
    const auto messages = readAll({path}, {}, 0);
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_FALSE(messages[0].time);  // lines before the first header: no time, no project
    EXPECT_EQ(messages[0].text, "stray before any header");
    EXPECT_EQ(*messages[1].time, 1797156000);  // TZ=UTC in the tests
    EXPECT_EQ(messages[2].project, "Stats Test");
    EXPECT_EQ(messages[2].text,
              "Message from server: first\n    second line, indented\n\nInitialization completed");
    EXPECT_EQ(messages[4].project, "");
    EXPECT_EQ(messages[4].text, "Untagged with a time");
    EXPECT_EQ(messages[5].text, "last, with no line feed");
}

// Every count and filter read from the end gives the tail of what a reading from the start
// gives, whatever the file's size is against the block size.
TEST(EventLog, ReadingFromTheEndGivesTheTailOfTheWholeReading) {
    TempDir dir;
    std::string old_text, text;
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::string& into = i < 1000 ? old_text : text;
        const char* project = i % 3 == 0 ? "---" : i % 3 == 1 ? "Alpha" : "Beta";
        into += "13-Dec-2026 1" + std::to_string(i / 1000) + ":" + std::to_string(10 + i % 50) +
                ":00 [" + project + "] message " + std::to_string(i) +
                std::string(random() % 200, 'x') + "\n";
        if (i % 7 == 0) into += "  continued " + std::to_string(i) + "\n";
        if (i % 500 == 0) into += std::string(70000, 'L') + "\n";  // longer than a block
    }
    const std::vector<std::string> paths = {dir.write("stdoutdae.old", old_text),
                                            dir.write("stdoutdae.txt", text)};
    LogFilter alpha;
    alpha.project = "alp";
    LogFilter general = alpha;
    general.keep_general = true;
    LogFilter grep;
    grep.grep = "continued 1";
    LogFilter since;
    since.since = 1797156000 + 3600 + 20 * 60;
    const auto everything = readAll(paths, {}, 0);
    LogFilter upper;
    upper.project = "BETA";
    for (const LogFilter& filter : {LogFilter{}, alpha, general, grep, since, upper}) {
        const auto whole = texts(readAll(paths, filter, 0));
        ASSERT_FALSE(whole.empty());
        // The filtered reading (which passes over lines it need not parse) keeps what the
        // filter keeps of the whole.
        std::vector<LogMessage> kept;
        for (const LogMessage& m : everything)
            if (messageKept(filter, m)) kept.push_back(m);
        EXPECT_EQ(whole, texts(kept));
        for (const uint64_t count : {1ul, 2ul, 50ul, 1500ul, 2999ul, 100000ul}) {
            const auto tail = texts(readAll(paths, filter, count));
            const size_t expected = std::min<size_t>(count, whole.size());
            ASSERT_EQ(tail.size(), expected) << count;
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - expected)) << count;
        }
    }
    const auto cut = readAll(paths, {}, 0);
    for (const LogMessage& m : cut) EXPECT_LE(m.text.size(), kMaxLogMessage + 8);
}

TEST(EventLog, LongLinesAreCutAndBadBytesMended) {
    TempDir dir;
    using namespace std::string_literals;
    const std::string path = dir.write(
        "stdoutdae.txt",
        "13-Dec-2026 10:00:00 [Pro\x1b[2Jject] bad \xff bytes \xe2\x80\xae and \0 nul\n"s +
            std::string(100 * 1024, 'z') + "\n");
    const auto messages = readAll({path}, {}, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].project, "Pro\uFFFD[2Jject");
    const std::string first = messages[0].text.substr(0, messages[0].text.find('\n'));
    EXPECT_EQ(first, "bad \uFFFD bytes \uFFFD and \uFFFD nul");
    const std::string second = messages[0].text.substr(first.size() + 1);
    EXPECT_EQ(second, std::string(kMaxLogLine, 'z') + "\u2026");
}

TEST(EventLog, TimesGoingBackwardsAreKeptInFileOrder) {
    TempDir dir;
    const std::string path = dir.write("stdoutdae.txt",
                                       "13-Dec-2026 10:00:05 [---] later\n"
                                       "13-Dec-2026 10:00:01 [---] earlier\n");
    const auto messages = readAll({path}, {}, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "earlier");
}

TEST(EventLog, FollowingSurvivesRotationAndTruncation) {
    TempDir dir;
    const std::string path = dir.write("stdoutdae.txt", "13-Dec-2026 10:00:00 [---] one\n");
    const LogEnd end = readLogFiles({path}, {}, 10, [](const LogMessage&) {});
    LogFollower follower(path, {}, end);
    std::vector<std::string> seen;
    const LogVisitor keep = [&seen](const LogMessage& m) { seen.push_back(m.text); };
    followLogFile(follower, keep);
    EXPECT_TRUE(seen.empty());
    {
        std::FILE* file = std::fopen(path.c_str(), "a");
        std::fputs("13-Dec-2026 10:00:01 [---] two\n  more\n", file);
        std::fclose(file);
    }
    followLogFile(follower, keep);  // the message may go on: it is held
    followLogFile(follower, keep);  // nothing new: it is complete
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "two\n  more");
    // The client's rotation at its start: the file moves to .old and starts again.
    std::filesystem::rename(path, dir.path() + "/stdoutdae.old");
    dir.write("stdoutdae.txt", "13-Dec-2026 11:00:00 [---] after rotation\n");
    followLogFile(follower, keep);
    followLogFile(follower, keep);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "after rotation");
    // Truncated in place and written again, shorter.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    {
        std::FILE* file = std::fopen(path.c_str(), "a");
        std::fputs("13-Dec-2026 12:00:00 [---] anew\n", file);
        std::fclose(file);
    }
    followLogFile(follower, keep);
    followLogFile(follower, keep);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], "anew");
}

TEST(LineSplitter, PiecesOfAnySizeGiveTheSameLines) {
    const std::string text = std::string("a\nbb\n\n") + std::string(kMaxLogLine + 10, 'c') + "\nd";
    std::vector<std::string> whole;
    for (const size_t piece : {text.size(), size_t{1}, size_t{3}, size_t{4096}}) {
        LineSplitter splitter;
        std::vector<std::string> lines;
        const LineVisitor visit = [&lines](std::string_view line, bool cut, uint64_t offset) {
            lines.push_back(std::to_string(offset) + (cut ? "+" : " ") + std::string(line));
        };
        for (size_t at = 0; at < text.size(); at += piece)
            splitLines(splitter, std::string_view(text).substr(at, piece), visit);
        finishLines(splitter, visit);
        if (whole.empty()) whole = lines;
        EXPECT_EQ(lines, whole) << piece;
    }
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[3].substr(0, 2), "6+");
    EXPECT_EQ(whole[4], std::to_string(6 + kMaxLogLine + 11) + " d");
}

}  // namespace
}  // namespace tovrik

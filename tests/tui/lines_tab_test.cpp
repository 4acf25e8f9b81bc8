// SPDX-License-Identifier: GPL-3.0-or-later
// The tabs that show lines (host, log, credit): following the end, scrolling, the text of /.
#include "tui/lines_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace tovrik {
namespace {

constexpr ScreenSize kScreen{80, 10};  // 8 lines between the title and the keys

std::vector<std::string> numbered(size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

struct Shown {
    WorkunitList list = testing::listOf({});
    TaskModel model = buildTaskModel(list, true, 0);
    LinesTab tab{MonitorTab::kLog, {}, "", "keys", "No message"};
    LinesTabState state;

    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (const PaintedRow& row :
             linesTabScreen(tab, state, model, {"/d", 0, false, ""}, kScreen))
            texts.push_back(row.text());
        return texts;
    }
    void press(KeyPress key) { applyLinesKey(state, key, tab.lines.size(), kScreen); }
};

TEST(LinesTab, FollowingKeepsTheEndUntilAMoveUpAndEndFollowsAgain) {
    Shown s;
    s.state.follow = true;
    s.tab.lines = numbered(20);
    EXPECT_EQ(s.rows()[1], "line 12");
    EXPECT_EQ(s.rows()[8], "line 19");
    s.tab.lines = numbered(25);  // new lines come: the screen keeps the end
    EXPECT_EQ(s.rows()[8], "line 24");
    s.press({Key::kPageUp});
    EXPECT_FALSE(s.state.follow);
    EXPECT_EQ(s.rows()[1], "line 9");
    s.tab.lines = numbered(30);  // no longer following: the screen stays
    EXPECT_EQ(s.rows()[1], "line 9");
    s.press({Key::kEnd});
    EXPECT_TRUE(s.state.follow);
    EXPECT_EQ(s.rows()[8], "line 29");
    s.press({Key::kHome});
    EXPECT_EQ(s.rows()[1], "line 0");
}

TEST(LinesTab, FindTakesEveryKeyUntilEnterAndEmptyLinesSaySo) {
    Shown s;
    s.press({Key::kChar, '/'});
    EXPECT_TRUE(s.state.editing);
    EXPECT_EQ(applyLinesKey(s.state, {Key::kChar, 'q'}, 0, kScreen), KeyAction::kReselect);
    EXPECT_EQ(s.state.text, "q");  // typed, not a quit
    s.press({Key::kEnter});
    EXPECT_FALSE(s.state.editing);
    EXPECT_NE(s.rows()[0].find("find \"q\""), std::string::npos);
    EXPECT_EQ(s.rows()[1], "No message");
    EXPECT_EQ(applyLinesKey(s.state, {Key::kEscape}, 0, kScreen), KeyAction::kReselect);
    EXPECT_EQ(s.state.text, "");
    EXPECT_EQ(applyLinesKey(s.state, {Key::kChar, 'q'}, 0, kScreen), KeyAction::kQuit);
}

}  // namespace
}  // namespace tovrik

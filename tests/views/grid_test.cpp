// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of any columns: how columns give way to a width, names cut in the middle, the
// order and the text filter of its rows.
#include "views/grid.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tovrik {
namespace {

// Three columns: Count is the only right-aligned one and Task the only one cut in the middle. The
// tests have the task (rank 1) give way before the project (rank 2) and stop at 10 columns. Each
// row's numbers {0, n} give Count its sort value.
Grid names() {
    Grid grid;
    grid.columns = {{"Project", false, 2, 6, false},
                    {"Count", true, 0, 5, false},
                    {"Task", false, 1, 10, true}};
    grid.rows = {{"a", {"Alpha@Home", "12", "batch_2026_0512_very_long_name_0"}, {0, 12}, {}, {}},
                 {"b", {"beta", "3", "batch_2026_0512_very_long_name_1"}, {0, 3}, {}, {}},
                 {"c", {"Gamma", "100", "short"}, {0, 100}, {}, {}}};
    return grid;
}

// Every row index in order, i.e. the grid with no filter applied.
std::vector<size_t> all(const Grid& grid) {
    std::vector<size_t> rows;
    for (size_t r = 0; r < grid.rows.size(); ++r) rows.push_back(r);
    return rows;
}

// The width counts characters, not bytes, so each é is one column. When the width cannot hold both
// ends, as with 4, only the head and the ellipsis remain.
TEST(Grid, CutInTheMiddleKeepsBothEnds) {
    const struct {
        std::string text;
        size_t width;
        bool middle;
        std::string cut;
    } cases[] = {
        {"abcdefghij", 10, true, "abcdefghij"},
        {"abcdefghij", 7, true, "abc\u2026hij"},
        {"abcdefghij", 6, true, "abc\u2026ij"},
        {"abcdefghij", 4, true, "abc\u2026"},  // too narrow for both ends
        {"abcdefghij", 6, false, "abcde\u2026"},
        {"\u00e9t\u00e9_suffix_1", 7, true, "\u00e9t\u00e9\u2026x_1"},
        {"anything", 0, true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutText(c.text, c.width, c.middle), c.cut) << c.width;
}

TEST(Grid, ColumnsGiveWayByRankThenTheGapsThenEveryColumn) {
    const Grid grid = names();
    const GridWidths natural = fitGrid(grid, all(grid), std::nullopt);
    // Natural widths are the widest cell or header: "Alpha@Home" is 10, "Count" is 5 and the task
    // name is 32.
    EXPECT_EQ(natural.of, (std::vector<size_t>{10, 5, 32}));
    // The task name (rank 1) gives way first, down to 10; the project (rank 2) next.
    EXPECT_EQ(fitGrid(grid, all(grid), 40).of, (std::vector<size_t>{10, 5, 21}));
    EXPECT_EQ(fitGrid(grid, all(grid), 26).of, (std::vector<size_t>{7, 5, 10}));
    const GridWidths tight = fitGrid(grid, all(grid), 20);
    // At 20 the columns are at their floors, so the gaps shrink to 1 and every column is cut until
    // they sum to 18.
    EXPECT_EQ(tight.gap, 1u);
    EXPECT_EQ(tight.of[0] + tight.of[1] + tight.of[2] + 2, 20u);
    // Two names that differ only at their ends stay told apart.
    const GridWidths widths = fitGrid(grid, all(grid), 30);
    EXPECT_NE(gridLine(grid, grid.rows[0].cells, widths).find("batch\u2026ame_0"),
              std::string::npos);
    EXPECT_NE(gridLine(grid, grid.rows[1].cells, widths).find("batch\u2026ame_1"),
              std::string::npos);
}

TEST(Grid, LinesAlignNumbersRightAndStopAtTheLimit) {
    const Grid grid = names();
    const GridWidths widths = fitGrid(grid, all(grid), std::nullopt);
    // "Gamma" is padded to 10, a gap of 2 follows, and 100 is right-aligned in 5, which gives nine
    // spaces before it.
    EXPECT_EQ(gridLine(grid, grid.rows[2].cells, widths), "Gamma         100  short");
    // With a limit of 12 only the padded first column fits, and the line stops there.
    EXPECT_EQ(gridLine(grid, grid.rows[2].cells, widths, 12), "Gamma     ");
}

TEST(Grid, RowsSortByNumbersOrTextAndKeepTheFound) {
    const Grid grid = names();
    EXPECT_EQ(gridRows(grid, std::nullopt, false, ""), (std::vector<size_t>{0, 1, 2}));
    // Sorting on Count uses the numbers 3, 12, 100, not the text. Sorting on the names ignores
    // case, so beta stays between Alpha and Gamma.
    EXPECT_EQ(gridRows(grid, 1, false, ""), (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(gridRows(grid, 1, true, ""), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(gridRows(grid, 0, false, ""), (std::vector<size_t>{0, 1, 2}));  // letter case alike
    // The filter ignores letter case and matches any cell, here only the task name ending in _1.
    EXPECT_EQ(gridRows(grid, std::nullopt, false, "NAME_1"), (std::vector<size_t>{1}));
    EXPECT_EQ(gridRows(grid, std::nullopt, false, "nowhere"), (std::vector<size_t>{}));
}

TEST(Grid, PrintedWholeWhenPipedAndSaysSoWhenEmpty) {
    const Grid grid = names();
    std::ostringstream piped;
    // A default TerminalTraits is not a terminal, so nothing is cut. At terminal width 30,
    // displayWidth measures columns, because the ellipsis takes several bytes. With no rows, only
    // the given message is printed.
    printGrid(piped, grid, TerminalTraits{}, "none");
    EXPECT_NE(piped.str().find("batch_2026_0512_very_long_name_0\n"), std::string::npos);
    std::ostringstream narrow;
    TerminalTraits terminal;
    terminal.is_terminal = true;
    terminal.width = 30;
    printGrid(narrow, grid, terminal, "none");
    std::istringstream lines(narrow.str());
    for (std::string line; std::getline(lines, line);) EXPECT_LE(displayWidth(line), 30u) << line;
    std::ostringstream empty;
    printGrid(empty, Grid{grid.columns, {}}, terminal, "No project is attached");
    EXPECT_EQ(empty.str(), "No project is attached\n");
}

}  // namespace
}  // namespace tovrik

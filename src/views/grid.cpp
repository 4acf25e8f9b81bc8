// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/grid.h"

#include <algorithm>
#include <numeric>
#include <ostream>

#include "core/task_query.h"

namespace tovrik {
namespace {

// Sum of the widths plus one gap between each pair. For example, widths 5, 3 and 4 with gap 2 give
// 16.
size_t lineWidth(const GridWidths& widths) {
    const size_t gaps = widths.of.empty() ? 0 : widths.gap * (widths.of.size() - 1);
    return std::accumulate(widths.of.begin(), widths.of.end(), gaps);
}

}  // namespace

// Natural widths come from the header and only the given rows. The column index is bounded by each
// row's cells, so short rows are fine. With a width, three passes shrink the widths until the line
// fits or nothing is left to take.
GridWidths fitGrid(const Grid& grid, const std::vector<size_t>& rows, std::optional<size_t> width) {
    GridWidths widths;
    for (const GridColumn& column : grid.columns) widths.of.push_back(displayWidth(column.header));
    for (const size_t r : rows)
        for (size_t c = 0; c < widths.of.size() && c < grid.rows[r].cells.size(); ++c)
            widths.of[c] = std::max(widths.of[c], displayWidth(grid.rows[r].cells[c]));
    if (!width) return widths;
    // Recomputed on each call because narrow changes widths between calls.
    const auto over = [&] {
        const size_t used = lineWidth(widths);
        return used > *width ? used - *width : 0;
    };
    // Takes off at most the current excess and never goes below narrowest. For example, w 20,
    // narrowest 8: an excess of 5 gives 15, an excess of 30 gives 8.
    const auto narrow = [&](size_t c, size_t narrowest) {
        size_t& w = widths.of[c];
        if (w > narrowest) w -= std::min(over(), w - narrowest);
    };
    std::vector<size_t> order(grid.columns.size());
    std::iota(order.begin(), order.end(), 0);
    // Rank 0 sorts last. The stable sort keeps column order among equal ranks.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int ra = grid.columns[a].gives_way, rb = grid.columns[b].gives_way;
        return (ra == 0 ? INT32_MAX : ra) < (rb == 0 ? INT32_MAX : rb);
    });
    for (const size_t c : order)
        if (grid.columns[c].gives_way > 0) narrow(c, grid.columns[c].narrowest);
    // Dropping the gap from 2 to 1 saves one column per gap. This comes before the last pass.
    if (over() > 0) widths.gap = 1;
    // Every column, with rank 0 last, down to one character. If the line is still too wide,
    // gridLine's limit cuts it.
    for (const size_t c : order) narrow(c, 1);
    return widths;
}

// Each cell is cut to its column width and padded, right-aligned cells on the left. With a limit,
// the line stops before a column whose gap alone reaches it, and the cell crossing it is cut to
// the columns left.
std::string gridLine(const Grid& grid, const std::vector<std::string>& cells,
                     const GridWidths& widths, std::optional<size_t> limit) {
    std::string line;
    size_t used = 0;
    for (size_t c = 0; c < widths.of.size(); ++c) {
        const size_t gap = c > 0 ? widths.gap : 0;
        if (limit && used + gap >= *limit) break;
        const std::string& text = c < cells.size() ? cells[c] : std::string();
        const GridColumn& column = grid.columns[c];
        std::string cell = cutText(text, widths.of[c], column.cut_middle);
        const size_t shown = displayWidth(cell);
        // The last column is not padded: a line ends with its text.
        if (c + 1 < widths.of.size() || column.right) {
            const std::string padding(widths.of[c] - shown, ' ');
            cell = column.right ? padding + cell : cell + padding;
        }
        if (limit && used + gap + displayWidth(cell) > *limit)
            cell = std::string(headOf(cell, *limit - used - gap));
        line.append(gap, ' ').append(cell);
        used += gap + displayWidth(cell);
    }
    return line;
}

std::vector<std::string> gridHeader(const Grid& grid) {
    std::vector<std::string> header;
    for (const GridColumn& column : grid.columns) header.push_back(column.header);
    return header;
}

std::vector<size_t> gridRows(const Grid& grid, std::optional<size_t> sort, bool reverse,
                             const std::string& text) {
    std::vector<size_t> rows;
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const auto& cells = grid.rows[r].cells;
        if (std::any_of(cells.begin(), cells.end(),
                        [&](const std::string& cell) { return containsText(cell, text); }))
            rows.push_back(r);
    }
    if (sort && *sort < grid.columns.size()) {
        const size_t c = *sort;
        const auto lowered = [](std::string s) {
            for (char& ch : s)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            return s;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
            const GridRow& x = grid.rows[a];
            const GridRow& y = grid.rows[b];
            // Number columns compare their order values only when both rows have one. Otherwise
            // both sides compare the cell text in ASCII lowercase.
            if (grid.columns[c].right && c < x.order.size() && c < y.order.size())
                return x.order[c] < y.order[c];
            return lowered(x.cells[c]) < lowered(y.cells[c]);
        });
    }
    // Reversal comes after the stable sort, so tied rows also come out reversed.
    if (reverse) std::reverse(rows.begin(), rows.end());
    return rows;
}

// Prints every row in grid order, with no filter or sort. The widths are fitted over all rows, and
// each line is cut at the terminal width when there is one.
void printGrid(std::ostream& out, const Grid& grid, const TerminalTraits& traits,
               const std::string& none) {
    if (grid.rows.empty()) {
        out << none << "\n";
        return;
    }
    std::vector<size_t> rows(grid.rows.size());
    std::iota(rows.begin(), rows.end(), 0);
    const GridWidths widths = fitGrid(grid, rows, traits.width);
    out << gridLine(grid, gridHeader(grid), widths, traits.width) << "\n";
    for (const GridRow& row : grid.rows)
        out << gridLine(grid, row.cells, widths, traits.width) << "\n";
}

}  // namespace tovrik

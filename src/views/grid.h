// SPDX-License-Identifier: GPL-3.0-or-later
// A table of any columns: the rows of a view (projects, transfers, ...) as texts, fitted to a
// width by a stated priority, for the printed tables and the monitor's tabs alike.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "views/task_table.h"
#include "views/terminal.h"

namespace tovrik {

struct GridColumn {
    std::string header;
    bool right = false;  // numbers stand to the right
    // When a line is too wide, columns give way in the order of this rank, lowest first, each
    // down to its narrowest; 0 never gives way before the last resort.
    int gives_way = 0;
    size_t narrowest = 8;
    bool cut_middle = false;  // names whose ends tell them apart: "head…tail"
};

struct GridRow {
    std::string key;                 // what identifies the row from one reading to the next
    std::vector<std::string> cells;  // one a column
    std::vector<double> order;       // what the sort compares in the number columns; else the cells
    Tone tone = Tone::kPlain;
    std::vector<std::string> details;  // the row's facts, one a line, for a details view
};

struct Grid {
    std::vector<GridColumn> columns;
    std::vector<GridRow> rows;
};

struct GridWidths {
    std::vector<size_t> of;
    size_t gap = 2;
};

// The width of each column, the widest of its cells and header, narrowed to fit a width:
// columns give way by rank, then the gaps, then every column down to one character. Without
// a width nothing is narrowed.
GridWidths fitGrid(const Grid& grid, const std::vector<size_t>& rows, std::optional<size_t> width);

// A line of cells in those widths; the last column not padded; with a limit it ends there.
std::string gridLine(const Grid& grid, const std::vector<std::string>& cells,
                     const GridWidths& widths, std::optional<size_t> limit = std::nullopt);

// The header cells of a grid.
std::vector<std::string> gridHeader(const Grid& grid);

// The rows in their order, the order by a column (numbers by the row's order values, texts
// letter case alike), reversed when asked; ties keep the rows' order. Only the rows whose cells
// hold text (letters of either case alike) are kept.
std::vector<size_t> gridRows(const Grid& grid, std::optional<size_t> sort, bool reverse,
                             const std::string& text);

// The printed table: the header and the rows, fitted to a terminal's width, whole when piped;
// "none" stands alone when there is no row.
void printGrid(std::ostream& out, const Grid& grid, const TerminalTraits& traits,
               const std::string& none);

}  // namespace tovrik

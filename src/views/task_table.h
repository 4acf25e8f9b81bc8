// SPDX-License-Identifier: GPL-3.0-or-later
// The task table: one line per task with fixed columns, fitted to a width. Shared by the printed
// table (-t) and the table monitor; nothing here writes to a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"

namespace tovrik {

enum class Column {
    kProject,
    kApplication,
    kStatus,
    kProgress,
    kElapsed,
    kRemaining,
    kDeadline,
    kTask
};
inline constexpr size_t kColumnCount = 8;

using Cells = std::array<std::string, kColumnCount>;
// The width of each column and the spaces between two columns.
struct Widths {
    std::array<size_t, kColumnCount> of{};
    size_t gap = 2;
    std::array<bool, kColumnCount> hidden{};  // left out of the line to make room
    bool short_dates = false;                 // dates without their year: "12-19 15:21"
    size_t& operator[](size_t column) { return of[column]; }
    size_t operator[](size_t column) const { return of[column]; }
};

// The header words: Project, Application, Status, Progress, Elapsed, Remaining, Deadline, Task.
const Cells& headerCells();

// A duration as "1:02:03", or "3d 04:12:00" from a day on; "-" when unknown.
std::string durationCell(std::optional<double> seconds);
// A percentage with one decimal, "45.3%"; "-" when unknown.
std::string percentCell(std::optional<float> percent);
// A time as a local date and time, "2026-12-19 15:21"; "-" when unknown.
std::string dateCell(int64_t time);

// The cells of a task. mark_late puts " !" after the deadline of a task that will be done after
// it, for output that has no colour to show it.
Cells taskCells(const TaskModel& model, const Task& task, bool mark_late);
// The same into cells that already hold a line's, reusing their storage: a table of many tasks
// makes its lines one after the other.
void fillTaskCells(Cells& cells, const TaskModel& model, const Task& task, bool mark_late);

// How many columns a text takes on a terminal: one for each character.
size_t displayWidth(std::string_view text);
// Whether a byte continues a UTF-8 sequence.
bool continuationByte(char c);
// The first characters of a text that fill at most width columns.
std::string_view headOf(std::string_view text, size_t width);
// A text cut to width in the middle, "head…tail", or at its end, "head…".
std::string cutText(const std::string& text, size_t width, bool middle);
// The width of a line of cells in those widths.
size_t lineWidth(const Widths& widths);
// A text in exactly width columns: padded (to the left when right), or cut with "…".
std::string fitCell(const std::string& text, size_t width, bool right);

// The widths of the header words, and the widths grown to take a row's cells.
Widths headerWidths();
void widen(Widths& widths, const Cells& cells);
// widen(widths, taskCells(model, task, mark_late)), without making the cells.
void widenForTask(Widths& widths, const TaskModel& model, const Task& task, bool mark_late);

// Narrows columns until a line fits a width, in this order: Task down to 20 columns at 80 (and
// a quarter of every column beyond), Project and Application down to 8, Elapsed left out, the
// deadline's year left out, the gaps down to one space, Status down to 10, Remaining left out;
// then every name down to a character. Without a width the widths stay as they are.
Widths narrowToFit(Widths widths, std::optional<size_t> width);

// The width of each column: the widest of its cells and its header, narrowed to fit a width.
Widths fitColumns(const std::vector<Cells>& rows, std::optional<size_t> width);

// Wraps a fitted cell for the screen, e.g. in a colour; gets the column and the cell's text.
using Decorate = std::function<std::string(Column, std::string)>;

// A line of cells in those widths: numbers to the right, texts to the left, two spaces apart,
// a text too long for its column cut with "…", the last column not padded. With a limit, the
// line ends there, whatever the widths.
std::string tableLine(const Cells& cells, const Widths& widths,
                      std::optional<size_t> limit = std::nullopt, const Decorate& decorate = {});
// The same line appended to line.
void appendTableLine(std::string& line, const Cells& cells, const Widths& widths,
                     std::optional<size_t> limit, const Decorate& decorate);

// How a task's line stands out: running work, failed work, finished work, the rest.
enum class Tone { kRunning, kFailed, kFinished, kPlain };
Tone toneOf(const Task& task);

// Where a column starts in a line of those widths, and how wide it is.
size_t columnStart(const Widths& widths, Column column);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "task_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "text_format.h"
#include "timefmt.h"

namespace tovrik {
namespace {

bool rightAligned(size_t column) {
    const auto c = static_cast<Column>(column);
    // These three numeric columns are padded on the left so their digits line up.
    return c == Column::kProgress || c == Column::kElapsed || c == Column::kRemaining;
}

bool continuationByte(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Counting only the other bytes counts
    // characters, and each character is taken as one column.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first characters of a text that fill at most width columns.
std::string_view headOf(std::string_view text, size_t width) {
    // Cuts just before the lead byte of character width + 1, so a multibyte character is never
    // split. For example, "héllo" at width 2 stops at the 'l' at byte 3 and returns "hé", which is
    // three bytes.
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (continuationByte(text[i])) continue;
        if (columns == width) return text.substr(0, i);
        ++columns;
    }
    return text;
}

std::string fitted(const std::string& text, size_t width, bool right) {
    const size_t used = displayWidth(text);
    if (used > width) {
        if (width == 0) return "";
        // An over-long text is cut to width − 1 characters plus an ellipsis, so it takes exactly
        // width columns. Width 0 leaves nothing, not even the ellipsis.
        return std::string(headOf(text, width - 1)) + "\u2026";
    }
    const std::string padding(width - used, ' ');
    return right ? padding + text : text + padding;
}

}  // namespace

const Cells& headerCells() {
    // Built once on first call and shared. Its order must follow the Column enumerators, which
    // index it.
    static const Cells header = {"Project", "Application", "Status",   "Progress",
                                 "Elapsed", "Remaining",   "Deadline", "Task"};
    return header;
}

std::string durationCell(std::optional<double> seconds) {
    // !(x >= 0) also catches NaN. The result shows hours unpadded without days, for example 3725 s
    // → "1:02:05". With days the hours are padded: 90061 s → "1d 01:01:01".
    if (!seconds || !(*seconds >= 0) || !splitDuration(static_cast<float>(*seconds))) return "-";
    // Written by hand rather than by printf: a table of a hundred thousand tasks has two
    // durations a line.
    const auto total = static_cast<long long>(*seconds);
    std::string text;
    const auto append = [&text](long long value, bool two_digits) {
        if (two_digits && value < 10) text += '0';
        // 24 bytes hold the longest long long, which is 20 characters with its sign.
        char digits[24];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    const long long days = total / 86400;
    if (days > 0) {
        append(days, false);
        text += "d ";
    }
    append(total % 86400 / 3600, days > 0);
    text += ':';
    append(total % 3600 / 60, true);
    text += ':';
    append(total % 60, true);
    return text;
}

std::string dateCell(int64_t time) {
    // Zero or below is an unknown time. A failing localtime_r or an empty strftime result also
    // gives "-". Dates are in the local time zone.
    if (time <= 0) return "-";
    const auto value = static_cast<time_t>(time);
    struct tm local {};
    if (!localtime_r(&value, &local)) return "-";
    char text[64];
    const size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return length ? std::string(text, length) : "-";
}

// A percentage with one decimal, rounded as printf's "%.1f" rounds: "45.3%"; "-" when unknown.
std::string percentCell(std::optional<float> percent) {
    if (!percent || !std::isfinite(*percent)) return "-";
    char text[64];
    // The end bound stops one byte short of the buffer, so the '%' always has a byte to go into
    // after the digits.
    const auto written = std::to_chars(text, text + sizeof text - 1, static_cast<double>(*percent),
                                       std::chars_format::fixed, 1);
    if (written.ec != std::errc{}) return "-";
    *written.ptr = '%';
    return std::string(text, written.ptr + 1);
}

// One cell per Column, indexed by its enum value. The deadline gets " !" only when mark_late is
// set and the task is late, and an empty task name shows as "-".
Cells taskCells(const TaskModel& model, const Task& task, bool mark_late) {
    const wu& record = recordOf(model, task);
    Cells cells;
    cells[static_cast<size_t>(Column::kProject)] = projectText(model, task);
    cells[static_cast<size_t>(Column::kApplication)] = applicationText(model, task);
    cells[static_cast<size_t>(Column::kStatus)] = task.status_text;
    cells[static_cast<size_t>(Column::kProgress)] = percentCell(task.progress);
    cells[static_cast<size_t>(Column::kElapsed)] = durationCell(task.elapsed);
    cells[static_cast<size_t>(Column::kRemaining)] = durationCell(task.remaining);
    // The " !" suffix is two columns, which widenForTask adds to this column's width to match.
    cells[static_cast<size_t>(Column::kDeadline)] =
        dateCell(record.report_deadline) + (mark_late && task.late ? " !" : "");
    cells[static_cast<size_t>(Column::kTask)] = record.actname.empty() ? "-" : record.actname;
    return cells;
}

// Counts characters, not terminal columns: a double-width character still counts as one.
size_t displayWidth(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

Widths headerWidths() {
    Widths widths{};
    for (size_t c = 0; c < kColumnCount; ++c) widths[c] = displayWidth(headerCells()[c]);
    return widths;
}

void widen(Widths& widths, const Cells& cells) {
    for (size_t c = 0; c < kColumnCount; ++c)
        widths[c] = std::max(widths[c], displayWidth(cells[c]));
}

// Grows widths to what taskCells(model, task, mark_late) would give, without building the project,
// application or date strings. The figures here must stay in step with taskCells: 1 for a "-" cell
// and 2 for " !".
void widenForTask(Widths& widths, const TaskModel& model, const Task& task, bool mark_late) {
    const wu& record = recordOf(model, task);
    const auto grow = [&widths](Column column, size_t width) {
        size_t& w = widths[static_cast<size_t>(column)];
        w = std::max(w, width);
    };
    grow(Column::kProject, displayWidth(projectText(model, task)));
    grow(Column::kApplication, displayWidth(applicationText(model, task)));
    grow(Column::kStatus, displayWidth(task.status_text));
    grow(Column::kProgress, displayWidth(percentCell(task.progress)));
    grow(Column::kElapsed, displayWidth(durationCell(task.elapsed)));
    grow(Column::kRemaining, displayWidth(durationCell(task.remaining)));
    // A date of the years 1970 to 9999 is "YYYY-MM-DD HH:MM" in any time zone.
    constexpr int64_t kFourDigitYears = 253402300800 - 2 * 86400;
    const int64_t deadline = record.report_deadline;
    // Below the bound the date is formatted to a fixed 16 characters. At or past it the date is
    // formatted to measure it.
    const size_t date = deadline <= 0                ? 1
                        : deadline < kFourDigitYears ? 16
                                                     : displayWidth(dateCell(deadline));
    grow(Column::kDeadline, date + (mark_late && task.late ? 2 : 0));
    grow(Column::kTask, record.actname.empty() ? 1 : displayWidth(record.actname));
}

// Shrinks columns in a fixed order until the sum of widths and gaps fits. over() is recomputed on
// each call, so each step takes only what is still needed. For example, at 130 columns for a width
// of 100 with Task at 40, Task loses min(30, 32) and ends at 10. Numeric columns are never
// narrowed and each column keeps a floor, so the result can still be too wide, which tableLine's
// limit then cuts.
Widths narrowToFit(Widths widths, std::optional<size_t> width) {
    if (!width) return widths;
    const auto over = [&] {
        size_t sum = widths.gap * (kColumnCount - 1);
        for (const size_t w : widths.of) sum += w;
        return sum > *width ? sum - *width : 0;
    };
    const auto narrow = [&](Column column, size_t narrowest) {
        size_t& w = widths[static_cast<size_t>(column)];
        if (w > narrowest) w -= std::min(over(), w - narrowest);
    };
    // The task's name is the longest and the least needed at a glance, the application next;
    // the status and the numbers are what a user looks for.
    narrow(Column::kTask, 8);
    narrow(Column::kApplication, 8);
    // The gap shrinks to one only when narrowing the two text columns to 8 was not enough.
    if (over() > 0) widths.gap = 1;
    narrow(Column::kTask, 1);
    narrow(Column::kApplication, 1);
    narrow(Column::kProject, 8);
    narrow(Column::kStatus, 10);
    return widths;
}

Widths fitColumns(const std::vector<Cells>& rows, std::optional<size_t> width) {
    // Starting from the header widths keeps every column at least as wide as its header until
    // narrowToFit runs.
    Widths widths = headerWidths();
    for (const Cells& row : rows) widen(widths, row);
    return narrowToFit(widths, width);
}

// Builds one row: limit cuts the line at that many columns, and decorate, when set, wraps each
// fitted cell. Any decorator forces the slower path below.
std::string tableLine(const Cells& cells, const Widths& widths, std::optional<size_t> limit,
                      const Decorate& decorate) {
    std::string line;
    size_t total = widths.gap * (kColumnCount - 1);
    for (const size_t width : widths.of) total += width;
    line.reserve(total + 8);  // a cut cell's "…" takes three bytes for one column
    size_t used = 0;
    for (size_t c = 0; c < kColumnCount; ++c) {
        const size_t gap = c > 0 ? widths.gap : 0;
        // Stops once the gap alone would reach the limit, leaving no room for any of the cell.
        if (limit && used + gap >= *limit) break;
        const bool last = c + 1 == kColumnCount;
        // The last column is not padded: a line ends with its text.
        const size_t width = last ? std::min(widths[c], displayWidth(cells[c])) : widths[c];
        // A fitted cell takes exactly its width: when that fits the line, it goes straight in.
        if (!decorate && (!limit || used + gap + width <= *limit)) {
            const size_t text = displayWidth(cells[c]);
            line.append(gap, ' ');
            if (text > width) {
                if (width > 0) line.append(headOf(cells[c], width - 1)).append("\u2026");
            } else if (rightAligned(c)) {
                line.append(width - text, ' ').append(cells[c]);
            } else {
                line.append(cells[c]).append(width - text, ' ');
            }
            used += gap + width;
            continue;
        }
        // Slow path: the padded cell is cut to the columns left. The cut can drop its ellipsis,
        // and the break above keeps the count positive.
        std::string cell = fitted(cells[c], width, rightAligned(c));
        if (limit && used + gap + displayWidth(cell) > *limit)
            cell = std::string(headOf(cell, *limit - used - gap));
        line.append(gap, ' ');
        // Columns are counted before decorating, so whatever the decorator adds is not counted
        // against the limit.
        used += gap + displayWidth(cell);
        line += decorate ? decorate(static_cast<Column>(c), std::move(cell)) : cell;
    }
    return line;
}

Tone toneOf(const Task& task) {
    // The four failure statuses map to the failed tone and running to its own tone. Every other
    // status is finished or plain according to task.finished.
    switch (task.status) {
        case TaskStatus::kRunning:
            return Tone::kRunning;
        case TaskStatus::kComputationError:
        case TaskStatus::kDownloadFailed:
        case TaskStatus::kUploadFailed:
        case TaskStatus::kAborted:
            return Tone::kFailed;
        default:
            return task.finished ? Tone::kFinished : Tone::kPlain;
    }
}

size_t columnStart(const Widths& widths, Column column) {
    size_t start = 0;
    // Adds each earlier column's width and one gap, so the first column starts at 0.
    for (size_t c = 0; c < static_cast<size_t>(column); ++c) start += widths[c] + widths.gap;
    return start;
}

}  // namespace tovrik

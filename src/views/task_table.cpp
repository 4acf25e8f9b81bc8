// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/task_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// The last characters of a text that fill at most width columns.
std::string_view tailOf(std::string_view text, size_t width) {
    size_t columns = 0;
    for (size_t i = text.size(); i > 0; --i) {
        if (continuationByte(text[i - 1])) continue;
        if (columns == width) return text.substr(i);
        ++columns;
    }
    return text;
}

bool rightAligned(size_t column) {
    const auto c = static_cast<Column>(column);
    return c == Column::kProgress || c == Column::kElapsed || c == Column::kRemaining;
}

}  // namespace

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view headOf(std::string_view text, size_t width) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (continuationByte(text[i])) continue;
        if (columns == width) return text.substr(0, i);
        ++columns;
    }
    return text;
}

std::string fitCell(const std::string& text, size_t width, bool right) {
    const size_t used = displayWidth(text);
    if (used > width) {
        if (width == 0) return "";
        return std::string(headOf(text, width - 1)) + "\u2026";
    }
    const std::string padding(width - used, ' ');
    return right ? padding + text : text + padding;
}

std::string cutText(const std::string& text, size_t width, bool middle) {
    if (displayWidth(text) <= width) return text;
    if (width == 0) return "";
    if (!middle || width < 5) return std::string(headOf(text, width - 1)) + "\u2026";
    const size_t tail = (width - 1) / 2;
    return std::string(headOf(text, width - 1 - tail)) + "\u2026" + std::string(tailOf(text, tail));
}

const Cells& headerCells() {
    static const Cells header = {"Project", "Application", "Status",   "Progress",
                                 "Elapsed", "Remaining",   "Deadline", "Task"};
    return header;
}

namespace {

// The cells are written into buffers of this size: a percentage of the largest float takes 43
// characters, a duration or a date fewer.
using CellChars = std::array<char, 48>;

// Appends value in decimal, with a leading zero below 10 when two_digits.
char* appendNumber(char* at, long long value, bool two_digits) {
    if (two_digits && value < 10) *at++ = '0';
    return std::to_chars(at, at + 20, value).ptr;
}

// The texts below are written by hand rather than by printf: a table of a hundred thousand
// tasks has two durations, a percentage and a date a line.
std::string_view durationChars(CellChars& text, std::optional<double> seconds) {
    if (!seconds || !(*seconds >= 0) || !splitDuration(static_cast<float>(*seconds))) return "-";
    const auto total = static_cast<long long>(*seconds);
    char* at = text.data();
    const long long days = total / 86400;
    if (days > 0) {
        at = appendNumber(at, days, false);
        *at++ = 'd';
        *at++ = ' ';
    }
    at = appendNumber(at, total % 86400 / 3600, days > 0);
    *at++ = ':';
    at = appendNumber(at, total % 3600 / 60, true);
    *at++ = ':';
    at = appendNumber(at, total % 60, true);
    return {text.data(), static_cast<size_t>(at - text.data())};
}

// Rounded as printf's "%.1f" rounds.
std::string_view percentChars(CellChars& text, std::optional<float> percent) {
    if (!percent || !std::isfinite(*percent)) return "-";
    const auto written = std::to_chars(text.data(), text.data() + text.size() - 1,
                                       static_cast<double>(*percent), std::chars_format::fixed, 1);
    if (written.ec != std::errc{}) return "-";
    *written.ptr = '%';
    return {text.data(), static_cast<size_t>(written.ptr + 1 - text.data())};
}

std::string_view dateChars(CellChars& text, int64_t time) {
    if (time <= 0) return "-";
    const auto value = static_cast<time_t>(time);
    struct tm local {};
    if (!localtime_r(&value, &local)) return "-";
    // "%Y-%m-%d %H:%M"; a time far enough ahead has a year of more than four digits.
    char* at = std::to_chars(text.data(), text.data() + 12, local.tm_year + 1900LL).ptr;
    for (const auto& [separator, field] : {std::pair{'-', local.tm_mon + 1},
                                           {'-', local.tm_mday},
                                           {' ', local.tm_hour},
                                           {':', local.tm_min}}) {
        *at++ = separator;
        at = appendNumber(at, field, true);
    }
    return {text.data(), static_cast<size_t>(at - text.data())};
}

}  // namespace

std::string durationCell(std::optional<double> seconds) {
    CellChars text;
    return std::string(durationChars(text, seconds));
}

std::string dateCell(int64_t time) {
    CellChars text;
    return std::string(dateChars(text, time));
}

std::string percentCell(std::optional<float> percent) {
    CellChars text;
    return std::string(percentChars(text, percent));
}

void fillTaskCells(Cells& cells, const TaskModel& model, const Task& task, bool mark_late) {
    const wu& record = recordOf(model, task);
    const auto cell = [&cells](Column column) -> std::string& {
        return cells[static_cast<size_t>(column)];
    };
    CellChars text;
    cell(Column::kProject) = projectText(model, task);
    cell(Column::kApplication) = applicationText(model, task);
    cell(Column::kStatus) = task.status_text;
    cell(Column::kProgress) = percentChars(text, task.progress);
    cell(Column::kElapsed) = durationChars(text, task.elapsed);
    cell(Column::kRemaining) = durationChars(text, task.remaining);
    cell(Column::kDeadline) = dateChars(text, record.report_deadline);
    if (mark_late && task.late) cell(Column::kDeadline) += " !";
    cell(Column::kTask) = record.actname.empty() ? std::string_view("-") : record.actname;
}

Cells taskCells(const TaskModel& model, const Task& task, bool mark_late) {
    Cells cells;
    fillTaskCells(cells, model, task, mark_late);
    return cells;
}

size_t displayWidth(std::string_view text) {
    // Eight bytes at a time: a continuation byte is one whose top bit is set and next is clear.
    constexpr uint64_t kTopBits = 0x8080808080808080u;
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t bytes = 0;
        std::memcpy(&bytes, text.data() + i, sizeof bytes);
        const uint64_t marks = bytes & ~(bytes << 1) & kTopBits;
        continuations += ((marks >> 7) * 0x0101010101010101u) >> 56;  // the marks, added up
    }
    for (; i < text.size(); ++i) continuations += continuationByte(text[i]) ? 1 : 0;
    return text.size() - continuations;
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

void widenForTask(Widths& widths, const TaskModel& model, const Task& task, bool mark_late) {
    const wu& record = recordOf(model, task);
    const auto grow = [&widths](Column column, size_t width) {
        size_t& w = widths[static_cast<size_t>(column)];
        w = std::max(w, width);
    };
    CellChars text;
    grow(Column::kProject, displayWidth(projectText(model, task)));
    grow(Column::kApplication, displayWidth(applicationText(model, task)));
    grow(Column::kStatus, displayWidth(task.status_text));
    grow(Column::kProgress, percentChars(text, task.progress).size());
    grow(Column::kElapsed, durationChars(text, task.elapsed).size());
    grow(Column::kRemaining, durationChars(text, task.remaining).size());
    // A date of the years 1970 to 9999 is "YYYY-MM-DD HH:MM" in any time zone.
    constexpr int64_t kFourDigitYears = 253402300800 - 2 * 86400;
    const int64_t deadline = record.report_deadline;
    const size_t date = deadline <= 0                ? 1
                        : deadline < kFourDigitYears ? 16
                                                     : dateChars(text, deadline).size();
    grow(Column::kDeadline, date + (mark_late && task.late ? 2 : 0));
    grow(Column::kTask, record.actname.empty() ? 1 : displayWidth(record.actname));
}

size_t lineWidth(const Widths& widths) {
    size_t sum = 0, shown = 0;
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (widths.hidden[c]) continue;
        sum += widths[c];
        ++shown;
    }
    return sum + (shown > 0 ? widths.gap * (shown - 1) : 0);
}

Widths narrowToFit(Widths widths, std::optional<size_t> width) {
    if (!width) return widths;
    const auto over = [&] {
        const size_t used = lineWidth(widths);
        return used > *width ? used - *width : 0;
    };
    const auto narrow = [&](Column column, size_t narrowest) {
        size_t& w = widths[static_cast<size_t>(column)];
        if (w > narrowest) w -= std::min(over(), w - narrowest);
    };
    const auto hide = [&](Column column) {
        if (over() > 0) widths.hidden[static_cast<size_t>(column)] = true;
    };
    // The task's name is what tells one row from the next: it keeps 20 columns at 80 and a
    // quarter of every column beyond, and gives way first only down to that.
    const size_t task_floor = 20 + (*width > 80 ? (*width - 80) / 4 : 0);
    narrow(Column::kTask, task_floor);
    narrow(Column::kProject, 8);
    narrow(Column::kApplication, 8);
    hide(Column::kElapsed);
    // "2026-12-19 15:21" as "12-19 15:21": the year is seldom in doubt for a deadline.
    const size_t deadline = widths[static_cast<size_t>(Column::kDeadline)];
    if (over() > 0 && deadline >= 16) {
        widths.short_dates = true;
        widths[static_cast<size_t>(Column::kDeadline)] = deadline - 5;
    }
    if (over() > 0) widths.gap = 1;
    narrow(Column::kStatus, 10);
    hide(Column::kRemaining);
    // The last resort: every name down to a character.
    narrow(Column::kTask, 8);
    narrow(Column::kApplication, 1);
    narrow(Column::kProject, 1);
    narrow(Column::kTask, 1);
    narrow(Column::kStatus, 1);
    return widths;
}

Widths fitColumns(const std::vector<Cells>& rows, std::optional<size_t> width) {
    Widths widths = headerWidths();
    for (const Cells& row : rows) widen(widths, row);
    return narrowToFit(widths, width);
}

void appendTableLine(std::string& line, const Cells& cells, const Widths& widths,
                     std::optional<size_t> limit, const Decorate& decorate) {
    line.reserve(line.size() + lineWidth(widths) + 8);  // a cut cell's "…" takes three bytes
    size_t used = 0;
    bool first = true;
    for (size_t c = 0; c < kColumnCount; ++c) {
        if (widths.hidden[c]) continue;
        const size_t gap = first ? 0 : widths.gap;
        first = false;
        if (limit && used + gap >= *limit) break;
        // A date's year is left out, "2026-12-19 15:21" as "12-19 15:21", when there is no room.
        std::string_view text = cells[c];
        if (widths.short_dates && c == static_cast<size_t>(Column::kDeadline) &&
            text.size() >= 16 && text[4] == '-')
            text.remove_prefix(5);
        const bool last = c + 1 == kColumnCount;
        const size_t text_width = displayWidth(text);
        // The last column is not padded: a line ends with its text.
        const size_t width = last ? std::min(widths[c], text_width) : widths[c];
        // The task's name is told from its neighbours by its end: it is cut in the middle.
        const bool middle = c == static_cast<size_t>(Column::kTask);
        // A fitted cell takes exactly its width: when that fits the line, it goes straight in.
        if (!decorate && (!limit || used + gap + width <= *limit)) {
            line.append(gap, ' ');
            if (text_width > width) {
                line.append(cutText(std::string(text), width, middle));
            } else if (rightAligned(c)) {
                line.append(width - text_width, ' ').append(text);
            } else {
                line.append(text).append(width - text_width, ' ');
            }
            used += gap + width;
            continue;
        }
        std::string cell = text_width > width ? cutText(std::string(text), width, middle)
                                              : fitCell(std::string(text), width, rightAligned(c));
        if (limit && used + gap + displayWidth(cell) > *limit)
            cell = std::string(headOf(cell, *limit - used - gap));
        line.append(gap, ' ');
        used += gap + displayWidth(cell);
        line += decorate ? decorate(static_cast<Column>(c), std::move(cell)) : cell;
    }
}

std::string tableLine(const Cells& cells, const Widths& widths, std::optional<size_t> limit,
                      const Decorate& decorate) {
    std::string line;
    appendTableLine(line, cells, widths, limit, decorate);
    return line;
}

Tone toneOf(const Task& task) {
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
    for (size_t c = 0; c < static_cast<size_t>(column); ++c)
        if (!widths.hidden[c]) start += widths[c] + widths.gap;
    return start;
}

}  // namespace tovrik

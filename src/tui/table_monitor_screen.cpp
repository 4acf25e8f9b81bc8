// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/table_monitor_screen.h"

#include <algorithm>
#include <ctime>
#include <string_view>

#include "core/text_format.h"
#include "core/timefmt.h"
#include "tui/task_details.h"

namespace tovrik {
namespace {

// The bottom row of the task table; while / is being typed, addTable shows the Find prompt in its
// place.
constexpr const char* kTableKeys =
    "q quit  ? keys  1-8 tabs  s/S sort  f filter  / find  Enter details  z/a act";
// The bottom row of every linesScreen, that is of the details and of the keys.
constexpr const char* kBackKeys = "Esc back  q quit";

// The task tab's title: its sort, its filter and the text of /.
std::string titleText(const TaskModel& model, const TableState& state, const MonitorFacts& facts,
                      size_t width) {
    // Reads as "  sort: deadline reversed  filter: all \"text\"" at most; an unset sort is named
    // as deadline, the same default that tableKey's s starts from.
    std::string view =
        std::string("  sort: ") + sortKeyName(state.query.sort.value_or(SortKey::kDeadline));
    if (state.query.reverse) view += " reversed";
    view += std::string("  filter: ") + filterName(state.filter);
    if (!state.query.text.empty()) view += " \"" + printable(state.query.text) + "\"";
    return fitTitle(titleParts(MonitorTab::kTasks, model, facts, view), width);
}

// One part of the counts line: the statuses summed into it, with a long and a short wording for
// the same count.
struct CountGroup {
    const char* words;
    const char* short_words;
    std::vector<TaskStatus> statuses;
};

// Built once on first use; its order is the order of the counts line, and a status in none of the
// groups is counted in no part of it.
const std::vector<CountGroup>& countGroups() {
    static const std::vector<CountGroup> groups = {
        {"running", "running", {TaskStatus::kRunning}},
        {"waiting", "waiting", {TaskStatus::kWaitingToRun}},
        {"ready to start", "ready", {TaskStatus::kReadyToStart}},
        {"suspended",
         "suspended",
         {TaskStatus::kSuspended, TaskStatus::kProjectSuspended, TaskStatus::kComputingSuspended}},
        {"uploading/ready to report",
         "to report",
         {TaskStatus::kUploading, TaskStatus::kReadyToReport}},
        {"errors/aborted",
         "failed",
         {TaskStatus::kComputationError, TaskStatus::kDownloadFailed, TaskStatus::kUploadFailed,
          TaskStatus::kAborted}},
    };
    return groups;
}

// "16 running, 2 waiting, ..., 3 late  (200 tasks)": the longest wording that fits; the total
// gives way first.
std::string countsText(const TableFrame& frame, size_t width) {
    // Both wordings are built side by side, each part ending in ", " so that the late count can
    // follow directly.
    std::string words, short_words;
    for (const CountGroup& group : countGroups()) {
        int count = 0;
        for (const TaskStatus status : group.statuses)
            count += frame.counts[static_cast<size_t>(status)];
        words += format("%d %s, ", count, group.words);
        short_words += format("%d %s, ", count, group.short_words);
    }
    // The total becomes "(12 of 200 shown)" when the filter or the find text hides tasks.
    const std::string late = format("%zu late", frame.late);
    std::string total = format("  (%zu tasks)", frame.total);
    if (frame.shown.size() != frame.total)
        total = format("  (%zu of %zu shown)", frame.shown.size(), frame.total);
    // The long wording is tried first, then the short one, both with the total; when neither fits,
    // the total is dropped and only the short wording is returned.
    for (const std::string& text : {words + late + total, short_words + late + total})
        if (displayWidth(text) <= width) return text;
    return short_words + late;
}

// A task's row, painted by its status; the cell of a deadline it will miss stands out.
PaintedRow taskRow(const Task& task, const Cells& cells, const Widths& widths, size_t width,
                   bool colour, bool selected) {
    // The tone follows the task's status only with colour on; without it every segment is plain.
    Paint tone = Paint::kPlain;
    if (colour) {
        switch (toneOf(task)) {
            case Tone::kRunning:
                tone = Paint::kRunning;
                break;
            case Tone::kFailed:
                tone = Paint::kFailed;
                break;
            case Tone::kFinished:
                tone = Paint::kFinished;
                break;
            case Tone::kPlain:
                break;
        }
    }
    // The late deadline's cell is marked with two control characters, which no cell holds.
    Decorate mark;
    // Only with colour on is the deadline cell wrapped in the two marks, so without colour the
    // line holds no mark and stays one segment.
    if (colour && task.late)
        mark = [](Column column, std::string cell) {
            return column == Column::kDeadline ? "\x01" + cell + "\x02" : cell;
        };
    const std::string line = tableLine(cells, widths, width, mark);
    PaintedRow row{{}, selected};
    size_t start = 0;
    Paint paint = tone;
    // Splits the line at each mark and drops the mark itself by starting past it; the pass at i ==
    // size ends the last segment. Example: "ab\x01cd\x02ef" gives "ab" in the tone, "cd" as kLate,
    // "ef" in the tone again.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\x01' && line[i] != '\x02') continue;
        if (i > start) row.segments.push_back({paint, line.substr(start, i - start)});
        if (i < line.size()) paint = line[i] == '\x01' ? Paint::kLate : tone;
        start = i + 1;
    }
    // A selected row is padded with spaces to the full width, in display columns rather than
    // bytes, so that its reverse video spans the whole row.
    size_t used = 0;
    for (const Segment& segment : row.segments) used += displayWidth(segment.text);
    if (selected && used < width) row.segments.push_back({tone, std::string(width - used, ' ')});
    return row;
}

// Fills the rows after the title: the counts, the column headers, the visible task rows, blank
// rows, and the keys on the last row.
void addTable(std::vector<PaintedRow>& rows, const TaskModel& model, const TableState& state,
              const TableFrame& frame, const MonitorFacts& facts, ScreenSize size) {
    rows.push_back(plainRow(Paint::kPlain, countsText(frame, size.width), size.width));
    const Widths widths = narrowToFit(frame.widths, size.width);
    rows.push_back(
        plainRow(Paint::kHeader, tableLine(headerCells(), widths, size.width), size.width));
    if (frame.shown.empty())
        rows.push_back(plainRow(Paint::kPlain, "No task to show: f or Esc shows more", size.width));
    // Only the rows from state.top that fit between the headers and the keys are built; listRows
    // leaves room for those four fixed rows.
    const size_t end = std::min(frame.shown.size(), state.top + listRows(size));
    for (size_t r = state.top; r < end; ++r)
        rows.push_back(taskRow(model.tasks[frame.shown[r]], frame.cells[r], widths, size.width,
                               facts.colour, r == state.selected_row));
    // Pads with empty rows, or cuts, to one row short of the screen, so the keys land on the
    // bottom row; monitorScreen has already refused screens below the smallest size.
    rows.resize(size.height - 1);
    std::string keys = kTableKeys;
    // While typing, the bottom row shows the text so far with "_" as a cursor.
    if (state.editing)
        keys = "Find: " + printable(state.query.text) + "_  (Enter keeps, Esc clears)";
    rows.push_back(plainRow(Paint::kPlain, keys, size.width));
}

}  // namespace

std::vector<Segment> keyLines() {
    static const char* const kKeyLines[] = {
        "Up/Down, k/j     move the selection",
        "PgUp/PgDn        a page up or down",
        "Home/End, g/G    the first or the last task",
        "s                sort by the next key: deadline, remaining, progress,",
        "                 project, status, task, received",
        "S                reverse the order",
        "f                show all tasks, those in progress, those not finished",
        "/                keep the tasks whose name, project or application holds",
        "                 a text: type it, then Enter; Esc clears it",
        "Enter            the selected task's details; Esc or Enter goes back",
        "1 to 8, Tab      the tabs: Tasks, Projects, Transfers, Host, Log, Credit,",
        "                 Notices and Doctor; Shift-Tab the one before",
        "z                suspend or resume the selected task or project",
        "a                abort the selected task, after y",
        "u, n             update the selected project; stop or allow its new tasks",
        "t                retry the selected transfer now",
        "m                a run mode: c CPU, g GPU, n network; a always, p auto, x never",
        "r                read the state file now",
        "?                these keys",
        "q                quit",
    };
    std::vector<Segment> lines;
    for (const char* line : kKeyLines) lines.push_back({Paint::kPlain, line});
    return lines;
}

// A time of 0 or less stands for no reading yet; a failing localtime_r or strftime also gives "-".
// Sixteen bytes hold "HH:MM:SS" and its terminator.
std::string clockText(int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm local {};
    char text[16];
    if (time <= 0 || !localtime_r(&value, &local) ||
        !strftime(text, sizeof text, "%H:%M:%S", &local))
        return "-";
    return text;
}

std::string clientText(std::optional<bool> running) {
    if (!running) return "client: unknown";
    return *running ? "client: running" : "client: not running";
}

TitleParts titleParts(MonitorTab tab, const TaskModel& model, const MonitorFacts& facts,
                      std::string view) {
    TitleParts parts;
    parts.head = std::string("tovrik ") + tabName(tab);
    parts.directory = printable(facts.directory);
    parts.client = "  " + clientText(model.client_running);
    // Dereferences model.list, so the model must hold a list.
    const ClientFacts& client = model.list->client;
    // 0: the state file does not say; 1: always.
    if (client.run_request > 1)
        parts.modes += std::string("  run: ") + runModeName(client.run_request);
    if (client.gpu_run_request > 1)
        parts.modes += std::string("  GPU: ") + runModeName(client.gpu_run_request);
    // The doctor's count gives way with the run modes, on a narrow screen.
    if (!facts.findings.empty()) parts.modes = "  doctor: " + facts.findings + parts.modes;
    // The view text is the tab's own part, such as the sort and filter of the Tasks tab.
    parts.view = std::move(view);
    parts.read = "  read " + clockText(facts.read_time);
    return parts;
}

// Tries, in turn: everything; the directory cut from its head behind an ellipsis, when at least 8
// columns are left for it; no directory; then no read time; and then no run modes either.
std::string fitTitle(const TitleParts& parts, size_t width) {
    const std::string& head = parts.head;
    const std::string& directory = parts.directory;
    const std::string rest = parts.client + parts.modes + parts.view + parts.read;
    // The 2 is the two spaces between the head and the directory.
    const size_t fixed = displayWidth(head) + 2 + displayWidth(rest);
    if (fixed + displayWidth(directory) <= width) return head + "  " + directory + rest;
    constexpr size_t kShortestDirectory = 8;
    if (fixed + kShortestDirectory <= width) {
        // Drops bytes from the front until the tail plus the one-column ellipsis fits, then skips
        // UTF-8 continuation bytes so that the tail starts on a character. Example: width 60 with
        // fixed 40 leaves 20 columns, so 19 remain for the tail.
        std::string_view tail = directory;
        while (displayWidth(tail) + 1 > width - fixed) tail.remove_prefix(1);
        while (!tail.empty() && continuationByte(tail.front())) tail.remove_prefix(1);
        return head + "  \u2026" + std::string(tail) + rest;
    }
    for (const std::string& text : {head + rest, head + parts.client + parts.modes + parts.view})
        if (displayWidth(text) <= width) return text;
    // This last form may still be too wide; titleRow then passes it through cut.
    return head + parts.client + parts.view;
}

// The padding to the full width makes the reverse video span the row; it relies on cut returning
// nothing wider than width, or the subtraction would wrap.
PaintedRow titleRow(const std::string& text, size_t width) {
    std::string title = cut(text, width);
    title.append(width - displayWidth(title), ' ');
    return {{{Paint::kTitle, title}}, false};
}

// Stops while one row is still free, so that the caller's key row fits; first skips the lines
// scrolled off the top.
void addLines(std::vector<PaintedRow>& rows, const std::vector<Segment>& lines, size_t first,
              ScreenSize size) {
    for (size_t i = first; i < lines.size() && rows.size() + 1 < size.height; ++i)
        rows.push_back(plainRow(lines[i].paint, lines[i].text, size.width));
}

std::vector<PaintedRow> linesScreen(PaintedRow title, const std::vector<Segment>& lines,
                                    size_t first, ScreenSize size) {
    // The empty second row separates the title from the lines.
    std::vector<PaintedRow> rows{std::move(title), PaintedRow{}};
    addLines(rows, lines, first, size);
    rows.resize(size.height - 1);
    rows.push_back(plainRow(Paint::kPlain, kBackKeys, size.width));
    return rows;
}

// Below the smallest screen, the only row is the request for a larger terminal.
std::vector<PaintedRow> monitorScreen(const TaskModel& model, const TableState& state,
                                      const TableFrame& frame, const MonitorFacts& facts,
                                      ScreenSize size) {
    if (size.width < kSmallestScreen.width || size.height < kSmallestScreen.height)
        return {plainRow(Paint::kPlain, kLargerTerminal, size.width)};
    PaintedRow title = titleRow(titleText(model, state, facts, size.width), size.width);
    // Looked for only in the details: a host may hold a hundred thousand tasks.
    const Task* task =
        state.view == MonitorView::kDetails ? taskNamed(model, state.selected) : nullptr;
    // The task is null outside the details, or when its name is no longer found; a details view
    // then draws the table.
    if (task) {
        // The names whole, in as many rows as they take.
        const std::vector<Segment> lines =
            wrapLines(detailLines(model, *task, facts.colour, state.details_findings), size.width);
        // detailsFirst bounds the scroll position by the number of wrapped lines and the screen
        // size.
        return linesScreen(std::move(title), lines,
                           detailsFirst(state.details_top, lines.size(), size), size);
    }
    if (state.view == MonitorView::kKeys) return linesScreen(std::move(title), keyLines(), 0, size);
    std::vector<PaintedRow> rows{std::move(title)};
    addTable(rows, model, state, frame, facts, size);
    return rows;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The table monitor's state, keys and rows, apart from the terminal.
#include "tui/table_monitor_view.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string_view>

#include "core/project_name.h"
#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// listRows takes these three rows and the keys row off the screen's height, so on the smallest
// screen, 8 rows high, four rows hold tasks.
constexpr size_t kTopRows = 3;  // the title, the counts, the column headers
// The last row of the table view shows this, unless / is being typed, when addTable puts the find
// prompt there instead.
constexpr const char* kTableKeys =
    "q quit  ? keys  s sort  S reverse  f filter  / find  Enter details  r read";
// The last row of the details and keys views.
constexpr const char* kBackKeys = "Esc back  q quit";

// A UTF-8 continuation byte has the top bits 10. For example, in "é" (0xC3 0xA9), 0xA9 & 0xC0 is
// 0x80, so only 0xC3 starts a character. Skipping such bytes counts each encoded character once.
bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first characters of a text that fill at most width columns.
std::string cut(std::string_view text, size_t width) {
    // Each character counts as one column here, by its lead byte. For "abcé" with width 3, the
    // loop reaches i = 3 (0xC3) with columns already 3 and returns "abc". A text with no more than
    // width characters comes back whole.
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (continuationByte(text[i])) continue;
        // The cut falls only before a lead byte, so a multibyte character is never split. Width 0
        // returns an empty string at the first lead byte.
        if (columns == width) return std::string(text.substr(0, i));
        ++columns;
    }
    return std::string(text);
}

// Control characters would move the cursor or take two columns on the screen.
std::string printable(std::string text) {
    // Bytes from 0x80 up are left as they are, so UTF-8 text passes through. The length never
    // changes, because one byte is swapped for one space.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// One segment of a single paint, not selected, cut to the screen's width.
PaintedRow plainRow(Paint paint, std::string_view text, size_t width) {
    return {{{paint, cut(text, width)}}, false};
}

// The selection is kept by this name rather than by index, so it follows its task when the order
// or the model changes.
const std::string& resultName(const TaskModel& model, size_t task) {
    return recordOf(model, model.tasks[task]).actname;
}

// A linear search over the shown rows. An empty name, the state before the first look, finds no
// row.
std::optional<size_t> rowOf(const TaskModel& model, const TableFrame& frame,
                            const std::string& name) {
    if (name.empty()) return std::nullopt;
    for (size_t row = 0; row < frame.shown.size(); ++row)
        if (resultName(model, frame.shown[row]) == name) return row;
    return std::nullopt;
}

// Searches every task of the model, not only the shown ones, so the details view keeps a task that
// a filter hides. The pointer points into model.tasks.
const Task* taskNamed(const TaskModel& model, const std::string& name) {
    if (name.empty()) return nullptr;
    for (const Task& task : model.tasks)
        if (recordOf(model, task).actname == name) return &task;
    return nullptr;
}

// A time of zero or less, or a failed conversion, gives "-". The 16-byte buffer holds "HH:MM:SS"
// and its terminator, and strftime returns 0 when it cannot write.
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
    // No answer about the client is shown as unknown rather than as not running.
    if (!running) return "client: unknown";
    return *running ? "client: running" : "client: not running";
}

// tovrik, the data directory, the client, its run modes when they are not "always", the sort,
// the filter and the time of the last reading. On a narrow screen the directory gives way
// first, from its head, then the time, then the run modes.
std::string titleText(const TaskModel& model, const TableState& state, const MonitorFacts& facts,
                      size_t width) {
    // Each part after the head starts with two spaces, which separate it from the part before.
    const std::string client = "  " + clientText(model.client_running);
    std::string modes;
    const ClientFacts& facts_of_client = model.list->client;
    // 0: the state file does not say; 1: always.
    if (facts_of_client.run_request > 1)
        modes += std::string("  run: ") + runModeName(facts_of_client.run_request);
    if (facts_of_client.gpu_run_request > 1)
        modes += std::string("  GPU: ") + runModeName(facts_of_client.gpu_run_request);
    // An unset sort shows as deadline, the key that initialState puts in place.
    std::string view =
        std::string("  sort: ") + sortKeyName(state.query.sort.value_or(SortKey::kDeadline));
    if (state.query.reverse) view += " reversed";
    view += std::string("  filter: ") + filterName(state.filter);
    // The find text is quoted, with its control characters blanked.
    if (!state.query.text.empty()) view += " \"" + printable(state.query.text) + "\"";
    const std::string read = "  read " + clockText(facts.read_time);
    const std::string head = "tovrik";
    const std::string directory = printable(facts.directory);
    const std::string rest = client + modes + view + read;
    // The width of everything but the directory, counting the two spaces after the head.
    const size_t fixed = displayWidth(head) + 2 + displayWidth(rest);
    // The whole title fits, so the directory is shown in full.
    if (fixed + displayWidth(directory) <= width) return head + "  " + directory + rest;
    // When at least 8 columns are left, only the directory's tail is kept, after an ellipsis.
    constexpr size_t kShortestDirectory = 8;
    if (fixed + kShortestDirectory <= width) {
        // Bytes are dropped from the front until the tail and the one-column ellipsis fit in width
        // - fixed. Continuation bytes are then dropped so the tail starts on a character. For
        // example, with width 100 and fixed 80, at most 19 columns of the directory remain.
        std::string_view tail = directory;
        while (displayWidth(tail) + 1 > width - fixed) tail.remove_prefix(1);
        while (!tail.empty() && continuationByte(tail.front())) tail.remove_prefix(1);
        return head + "  \u2026" + std::string(tail) + rest;
    }
    // Next the directory goes, then the read time. The last form drops the run modes too; it may
    // still be too wide, and monitorScreen cuts it.
    for (const std::string& text : {head + rest, head + client + modes + view})
        if (displayWidth(text) <= width) return text;
    return head + client + view;
}

// The long and short wording of one count, and the statuses whose counts it adds up.
struct CountGroup {
    const char* words;
    const char* short_words;
    std::vector<TaskStatus> statuses;
};

// Built once, on the first call. The order here is the order of the counts line.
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
    // The long and short forms are built in one pass, so the choice below costs no second loop.
    std::string words, short_words;
    for (const CountGroup& group : countGroups()) {
        int count = 0;
        for (const TaskStatus status : group.statuses)
            count += frame.counts[static_cast<size_t>(status)];
        words += format("%d %s, ", count, group.words);
        short_words += format("%d %s, ", count, group.short_words);
    }
    // late and total cover every task --project keeps, not only the shown ones.
    const std::string late = format("%zu late", frame.late);
    std::string total = format("  (%zu tasks)", frame.total);
    // When the filter or the find text hides tasks, the total says so. For example, 150 of 200
    // gives "  (150 of 200 shown)".
    if (frame.shown.size() != frame.total)
        total = format("  (%zu of %zu shown)", frame.shown.size(), frame.total);
    // Long wording with the total first, then short wording with it. Otherwise the short wording
    // goes without the total, and plainRow cuts it if it is still too wide.
    for (const std::string& text : {words + late + total, short_words + late + total})
        if (displayWidth(text) <= width) return text;
    return short_words + late;
}

// A task's row, painted by its status; the cell of a deadline it will miss stands out.
PaintedRow taskRow(const Task& task, const Cells& cells, const Widths& widths, size_t width,
                   bool colour, bool selected) {
    // Without colour every row stays plain. Late deadlines then show by the " !" that taskCells
    // adds to the cell.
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
    // Only with colour. buildFrame has blanked control characters in every cell, so these markers
    // cannot clash with cell text.
    if (colour && task.late)
        mark = [](Column column, std::string cell) {
            return column == Column::kDeadline ? "\x01" + cell + "\x02" : cell;
        };
    // tableLine narrows and pads the cells to the screen and keeps the markers in the line.
    const std::string line = tableLine(cells, widths, width, mark);
    PaintedRow row{{}, selected};
    size_t start = 0;
    Paint paint = tone;
    // The loop runs to i == size so that the last run is flushed. At each marker, the text since
    // start goes out in the current paint. \x01 switches the paint to kLate and \x02 back to the
    // tone, and the markers themselves are dropped. For example, "ab\x01cd\x02e" gives "ab" in
    // tone, "cd" late and "e" in tone.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\x01' && line[i] != '\x02') continue;
        if (i > start) row.segments.push_back({paint, line.substr(start, i - start)});
        if (i < line.size()) paint = line[i] == '\x01' ? Paint::kLate : tone;
        start = i + 1;
    }
    // A selected row is padded with spaces in its tone, so its highlight spans the whole screen
    // width.
    size_t used = 0;
    for (const Segment& segment : row.segments) used += displayWidth(segment.text);
    if (selected && used < width) row.segments.push_back({tone, std::string(width - used, ' ')});
    return row;
}

// Labels are padded to 21 columns, so every value starts in the same column. "Est. Completion
// Time", 20 characters, is the longest label.
std::string labelled(const char* label, const std::string& value) {
    return format("%-21s: ", label) + value;
}

// A time of zero or less means the state file gave none.
std::string dateOrDash(int64_t time) {
    return time > 0 ? dateText(time) : "-";
}

// No duration gives "-"; a known one is narrowed to float for durationText.
std::string durationOrDash(std::optional<double> seconds) {
    return seconds ? durationText(static_cast<float>(*seconds)) : "-";
}

// Every fact of a task: the classic monitor's nine lines, then what the task views add.
std::vector<Segment> detailLines(const TaskModel& model, const Task& task, bool colour) {
    const wu& record = recordOf(model, task);
    // The project may be missing, which gives "-". Its URL is added in parentheses only when it is
    // not empty.
    const Project* project = projectOf(model, task);
    std::string project_text = project ? projectDisplayName(*project) : "-";
    if (project && !project->master_url.empty()) project_text += " (" + project->master_url + ")";
    const std::optional<int64_t> done = completionOf(model, task);
    std::string completion = done ? dateText(*done) : "-";
    // The completion line names the lateness in words, because without colour it is not shown
    // otherwise.
    if (task.late) completion += "  (after the report deadline)";
    std::string checkpoint = "-";
    if (record.checkpoint_written > 0) {
        checkpoint = dateText(record.checkpoint_written);
        // "ago" is added only when the checkpoint is not in the future, so the duration is never
        // negative. For example, now 1000 and written 940 gives "(1m ago)" in durationText's form.
        if (model.now >= record.checkpoint_written)
            checkpoint += "  (" +
                          durationText(static_cast<float>(model.now - record.checkpoint_written)) +
                          " ago)";
    }
    // Every line but the completion line goes through printable, so values from the state file
    // cannot move the cursor.
    const auto plain = [](std::string text) { return Segment{Paint::kPlain, printable(text)}; };
    // Nineteen lines in a fixed order. CPU time is the final one for a finished task, else the
    // time used so far. The slot is shown only while active_task_state is 0 or more. detailsFirst
    // scrolls over this count.
    return {
        plain(labelled("Name", record.name)),
        plain(labelled("Application", record.app_name)),
        plain(labelled("App Version", record.app_version)),
        plain(labelled("Progress", task.progress
                                       ? format("%.2f%%", static_cast<double>(*task.progress))
                                       : "-")),
        plain(labelled("Wu Started", dateOrDash(record.start_time))),
        plain(labelled("CPU Time",
                       durationText(task.finished ? record.final_cpu_time : record.cpu_used))),
        plain(labelled("Est. Time Remaining", durationOrDash(task.remaining))),
        {colour && task.late ? Paint::kLate : Paint::kPlain,
         labelled("Est. Completion Time", completion)},
        plain(labelled("Report Deadline", dateOrDash(record.report_deadline))),
        plain(labelled("Project", project_text)),
        plain(labelled("Status", task.status_text)),
        plain(labelled("Resources", resourcesText(versionOf(model, task)))),
        plain(labelled("Elapsed", durationOrDash(task.elapsed))),
        plain(labelled("Received", dateOrDash(record.received_time))),
        plain(labelled("Last Checkpoint", checkpoint)),
        plain(labelled("Exit Status", format("%d", record.exit_status))),
        plain(labelled("Slot", record.active_task_state >= 0 ? format("%d", record.slot) : "-")),
        plain(labelled("Result", record.actname.empty() ? "-" : record.actname)),
        plain(labelled("Workunit", record.name)),
    };
}

// The keys view shows these lines as they are, from the first, as far as the screen holds.
constexpr const char* kKeyLines[] = {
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
    "r                read the state file now",
    "?                these keys",
    "q                quit",
};

// The rows below the title of a view that lists lines, from the first one shown.
void addLines(std::vector<PaintedRow>& rows, const std::vector<Segment>& lines, size_t first,
              ScreenSize size) {
    // rows already holds the title and an empty row. The test stops one row short of the height,
    // which keeps the last row for the keys. With height 8, five lines fit, which brings rows to
    // 7.
    for (size_t i = first; i < lines.size() && rows.size() + 1 < size.height; ++i)
        rows.push_back(plainRow(lines[i].paint, lines[i].text, size.width));
}

size_t detailsFirst(size_t details_top, size_t lines, ScreenSize size) {
    // The top is clamped so that the last line lands on the last free row rather than leaving room
    // empty. With 19 lines and height 8, room is 5 and the top is at most 14. With no more lines
    // than room, the top is 0.
    const size_t room = size.height - 3;  // the title, an empty row, the keys
    return std::min(details_top, lines > room ? lines - room : 0);
}

// The row is signed, so row - 1 at 0, or a page up near the top, clamps to 0. Both the row and the
// name are stored. With nothing shown, the former name is kept.
void moveTo(TableState& state, const TaskModel& model, const TableFrame& frame, ptrdiff_t row) {
    if (frame.shown.empty()) return;
    const auto last = static_cast<ptrdiff_t>(frame.shown.size()) - 1;
    state.selected_row = static_cast<size_t>(std::clamp<ptrdiff_t>(row, 0, last));
    state.selected = resultName(model, frame.shown[state.selected_row]);
}

// Any byte from 0x20 up other than DEL is appended, including UTF-8 bytes, so typed text may hold
// any character. kReselect comes back whenever the text changes.
KeyAction typeText(TableState& state, KeyPress key) {
    std::string& text = state.query.text;
    if (key.key == Key::kChar && static_cast<unsigned char>(key.ch) >= 0x20 && key.ch != 0x7f) {
        text += key.ch;
        return KeyAction::kReselect;
    }
    if (key.key == Key::kBackspace) {
        while (!text.empty() && continuationByte(text.back())) text.pop_back();
        if (!text.empty()) text.pop_back();
        return KeyAction::kReselect;
    }
    // Enter keeps the text and ends typing. The text is unchanged, so nothing needs reselecting.
    if (key.key == Key::kEnter) {
        state.editing = false;
        return KeyAction::kNone;
    }
    // applyKey sends only Char, Backspace, Enter and Escape here, so the only key left is Esc.
    state.editing = false;  // Esc
    text.clear();
    return KeyAction::kReselect;
}

KeyAction tableKey(TableState& state, KeyPress key, const TaskModel& model, const TableFrame& frame,
                   ScreenSize size) {
    // The row is signed so that moves past the top clamp in moveTo. A page is at least one row,
    // even when listRows is 0.
    const auto row = static_cast<ptrdiff_t>(state.selected_row);
    const auto page = static_cast<ptrdiff_t>(std::max<size_t>(listRows(size), 1));
    // Non-character keys get '\0', which no case matches. A move or Enter therefore ends in the
    // default and returns kNone after its change.
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    if (key.key == Key::kUp || ch == 'k') moveTo(state, model, frame, row - 1);
    if (key.key == Key::kDown || ch == 'j') moveTo(state, model, frame, row + 1);
    if (key.key == Key::kPageUp) moveTo(state, model, frame, row - page);
    if (key.key == Key::kPageDown) moveTo(state, model, frame, row + page);
    if (key.key == Key::kHome || ch == 'g') moveTo(state, model, frame, 0);
    if (key.key == Key::kEnd || ch == 'G')
        moveTo(state, model, frame, static_cast<ptrdiff_t>(frame.shown.size()) - 1);
    // Enter opens the details only when a task is shown, and always from their first line.
    if (key.key == Key::kEnter && !frame.shown.empty()) {
        state.view = MonitorView::kDetails;
        state.details_top = 0;
    }
    // Outside typing, Esc clears a kept find text. With no text it does nothing.
    if (key.key == Key::kEscape && !state.query.text.empty()) {
        state.query.text.clear();
        return KeyAction::kReselect;
    }
    switch (ch) {
        case 's': {
            // s moves to the next key in kSortKeys and wraps to the first after the last.
            const SortKey current = state.query.sort.value_or(SortKey::kDeadline);
            const auto* at = std::find(std::begin(kSortKeys), std::end(kSortKeys), current);
            state.query.sort = std::next(at) == std::end(kSortKeys) ? kSortKeys[0] : *std::next(at);
            return KeyAction::kReselect;
        }
        case 'S':
            state.query.reverse = !state.query.reverse;
            return KeyAction::kReselect;
        case 'f':
            // The same cycle as the order of TaskFilter: all, in progress, not finished, then all
            // again.
            state.filter = state.filter == TaskFilter::kAll          ? TaskFilter::kInProgress
                           : state.filter == TaskFilter::kInProgress ? TaskFilter::kNotFinished
                                                                     : TaskFilter::kAll;
            return KeyAction::kReselect;
        case '/':
            // / starts typing from an empty text, so the former find text is dropped at once.
            state.editing = true;
            state.query.text.clear();
            return KeyAction::kReselect;
        case '?':
            state.view = MonitorView::kKeys;
            return KeyAction::kNone;
        case 'r':
            return KeyAction::kReadNow;
        case 'q':
            return KeyAction::kQuit;
        default:
            return KeyAction::kNone;
    }
}

void addTable(std::vector<PaintedRow>& rows, const TaskModel& model, const TableState& state,
              const TableFrame& frame, const MonitorFacts& facts, ScreenSize size) {
    // Under the title come the counts, the header, the list, empty padding, then the keys.
    rows.push_back(plainRow(Paint::kPlain, countsText(frame, size.width), size.width));
    // The widths come from the cells of every shown task, not only the rows on screen, so
    // scrolling does not change them.
    const Widths widths = fitColumns(frame.cells, size.width);
    rows.push_back(
        plainRow(Paint::kHeader, tableLine(headerCells(), widths, size.width), size.width));
    // With nothing shown, this message takes the first row of the list.
    if (frame.shown.empty())
        rows.push_back(plainRow(Paint::kPlain, "No task to show: f or Esc shows more", size.width));
    // At most listRows rows from top, bounded by the shown count. The selected row is highlighted.
    const size_t end = std::min(frame.shown.size(), state.top + listRows(size));
    for (size_t r = state.top; r < end; ++r)
        rows.push_back(taskRow(model.tasks[frame.shown[r]], frame.cells[r], widths, size.width,
                               facts.colour, r == state.selected_row));
    // Empty rows pad the screen, so the keys always land on the last row.
    rows.resize(size.height - 1);
    std::string keys = kTableKeys;
    // While typing, the keys row becomes the find prompt, with an underscore for a cursor.
    if (state.editing)
        keys = "Find: " + printable(state.query.text) + "_  (Enter keeps, Esc clears)";
    rows.push_back(plainRow(Paint::kPlain, keys, size.width));
}

}  // namespace

const char* filterName(TaskFilter filter) {
    switch (filter) {
        case TaskFilter::kAll:
            return "all";
        case TaskFilter::kInProgress:
            return "in progress";
        case TaskFilter::kNotFinished:
            return "not finished";
    }
    // Reached only by a value outside the three enumerators.
    return "all";
}

// -p's flag moves from the query into the filter, so that f can change it later. buildFrame sets
// the query's flag again from the filter.
TableState initialState(const TaskQuery& query) {
    TableState state;
    state.query = query;
    state.query.only_in_progress = false;
    // The default sort is put in place here, so the title and s start from deadline.
    if (!state.query.sort) state.query.sort = SortKey::kDeadline;
    if (query.only_in_progress) state.filter = TaskFilter::kInProgress;
    return state;
}

// Two selections are made. One uses only --project and gives the counts, total and late. The other
// uses the whole query and the filter, and gives the shown rows and their cells.
TableFrame buildFrame(const TaskModel& model, const TableState& state, bool colour) {
    TableFrame frame;
    TaskQuery scope;
    scope.project = state.query.project;
    // scope copies only the project, so the counts ignore the find text and the filter.
    const std::vector<size_t> counted = selectTasks(model, scope);
    frame.counts = countStatuses(model, counted);
    frame.total = counted.size();
    frame.late = static_cast<size_t>(std::count_if(counted.begin(), counted.end(),
                                                   [&](size_t i) { return model.tasks[i].late; }));
    TaskQuery query = state.query;
    // In progress is applied through the query. Not finished is applied by erasing finished tasks
    // after the selection.
    query.only_in_progress = state.filter == TaskFilter::kInProgress;
    frame.shown = selectTasks(model, query);
    if (state.filter == TaskFilter::kNotFinished)
        std::erase_if(frame.shown, [&](size_t i) { return model.tasks[i].finished; });
    frame.cells.reserve(frame.shown.size());
    for (const size_t i : frame.shown) {
        // Without colour, !colour lets taskCells mark a late deadline in the text.
        Cells cells = taskCells(model, model.tasks[i], !colour);
        // Blanking control characters keeps cells from moving the cursor and keeps taskRow's \x01
        // and \x02 markers unique.
        for (std::string& cell : cells) cell = printable(std::move(cell));
        frame.cells.push_back(std::move(cells));
    }
    return frame;
}

// The height less the three top rows and the keys row, and 0 for heights of 4 or less. A height of
// 24 gives 20.
size_t listRows(ScreenSize size) {
    return size.height > kTopRows + 1 ? size.height - kTopRows - 1 : 0;
}

void settleSelection(TableState& state, const TaskModel& model, const TableFrame& frame,
                     size_t list_rows) {
    // The details stay with their task for as long as the state file holds it.
    if (state.view == MonitorView::kDetails) {
        // While the task is in the model at all, even hidden by a filter, the view and the
        // selection stay as they are. Otherwise the table comes back.
        if (taskNamed(model, state.selected)) return;
        state.view = MonitorView::kTable;
    }
    const size_t count = frame.shown.size();
    // With nothing shown, the row and the scroll reset.
    if (count == 0) {
        state.selected_row = state.top = 0;
        return;  // the name stays: the task is selected again when a filter shows it
    }
    // The selected task's current row if it is shown. Otherwise the former row is clamped to the
    // last one, and whichever task is now there takes the selection. For example, with
    // selected_row 7 and only 5 tasks shown, row 4 is chosen.
    const size_t row =
        rowOf(model, frame, state.selected).value_or(std::min(state.selected_row, count - 1));
    // moveTo also stores the name of the task now selected.
    moveTo(state, model, frame, static_cast<ptrdiff_t>(row));
    // The list scrolls up to put the row at the top, or down to put it on the last row. With 20
    // rows, top 0 and row 25, top becomes 6.
    if (row < state.top) state.top = row;
    if (list_rows > 0 && row >= state.top + list_rows) state.top = row + 1 - list_rows;
    // The top is clamped so that a short list leaves no empty rows below it. With 30 tasks and 20
    // rows, top is at most 10.
    state.top = std::min(state.top, count > list_rows ? count - list_rows : 0);
}

KeyAction applyKey(TableState& state, KeyPress key, const TaskModel& model, const TableFrame& frame,
                   ScreenSize size) {
    // q and back are worked out once; each view then handles its own keys.
    const bool quit = key.key == Key::kChar && key.ch == 'q';
    const bool back = key.key == Key::kEscape || key.key == Key::kEnter;
    switch (state.view) {
        case MonitorView::kKeys:
            if (quit) return KeyAction::kQuit;
            // In the keys view, Esc, Enter or ? return to the table, and every other key but q is
            // ignored.
            if (back || (key.key == Key::kChar && key.ch == '?')) state.view = MonitorView::kTable;
            return KeyAction::kNone;
        case MonitorView::kDetails: {
            if (quit) return KeyAction::kQuit;
            if (back) state.view = MonitorView::kTable;
            if (key.key == Key::kChar && key.ch == 'r') return KeyAction::kReadNow;
            const Task* task = taskNamed(model, state.selected);
            // The lines are built without colour, since only their count matters here. details_top
            // is clamped first, in case the screen grew or the lines changed.
            const size_t lines = task ? detailLines(model, *task, false).size() : 0;
            state.details_top = detailsFirst(state.details_top, lines, size);
            if (key.key == Key::kUp || (key.key == Key::kChar && key.ch == 'k'))
                state.details_top -= state.details_top > 0 ? 1 : 0;
            if (key.key == Key::kDown || (key.key == Key::kChar && key.ch == 'j'))
                state.details_top = detailsFirst(state.details_top + 1, lines, size);
            return KeyAction::kNone;
        }
        case MonitorView::kTable:
            break;
    }
    // While typing, only these keys go to the text. Arrows and page keys still move the selection
    // through tableKey.
    if (state.editing && (key.key == Key::kChar || key.key == Key::kBackspace ||
                          key.key == Key::kEnter || key.key == Key::kEscape))
        return typeText(state, key);
    return tableKey(state, key, model, frame, size);
}

// The row's text without its paints.
std::string PaintedRow::text() const {
    std::string text;
    for (const Segment& segment : segments) text += segment.text;
    return text;
}

std::vector<PaintedRow> monitorScreen(const TaskModel& model, const TableState& state,
                                      const TableFrame& frame, const MonitorFacts& facts,
                                      ScreenSize size) {
    // A screen below 40x8 gets just this one row.
    if (size.width < kSmallestScreen.width || size.height < kSmallestScreen.height)
        return {plainRow(Paint::kPlain, kLargerTerminal, size.width)};
    std::vector<PaintedRow> rows;
    // The title is cut and padded to the full width, so the title paint covers the whole row.
    std::string title = cut(titleText(model, state, facts, size.width), size.width);
    title.append(size.width - displayWidth(title), ' ');
    rows.push_back({{{Paint::kTitle, title}}, false});
    // A details view whose task has left the model draws the table instead.
    const Task* task = taskNamed(model, state.selected);
    if (state.view == MonitorView::kDetails && task) {
        const std::vector<Segment> lines = detailLines(model, *task, facts.colour);
        rows.emplace_back();
        addLines(rows, lines, detailsFirst(state.details_top, lines.size(), size), size);
    } else if (state.view == MonitorView::kKeys) {
        rows.emplace_back();
        std::vector<Segment> lines;
        for (const char* line : kKeyLines) lines.push_back({Paint::kPlain, line});
        addLines(rows, lines, 0, size);
    } else {
        // addTable pads the screen and adds the keys row itself, so nothing more is added here.
        addTable(rows, model, state, frame, facts, size);
        return rows;
    }
    // Empty rows pad the screen, so the back keys land on the last row.
    rows.resize(size.height - 1);
    rows.push_back(plainRow(Paint::kPlain, kBackKeys, size.width));
    return rows;
}

}  // namespace tovrik

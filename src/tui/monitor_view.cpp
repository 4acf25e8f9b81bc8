// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_view.h"

#include <iterator>

#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// The first entry's block starts on row 2. Entry x starts on row 2 + 12x, so the second entry uses
// rows 14 to 22, leaves rows 23 and 24 empty, and has its prompt on row 25.
constexpr int kFirstBlockRow = 2;
constexpr int kRowsPerEntry = 12;  // the nine lines of a block, two empty rows, the prompt
constexpr int kPromptOffset = 11;  // the prompt's row below the first line of its block
// The problem message fills rows 10 and 11, and the prompt goes on row 13.
constexpr int kProblemRow = 10;

constexpr const char* kTitle = "The current status of in progress workunits";
constexpr const char* kClientStoppedNote = "  (BOINC client not running)";
constexpr const char* kPrompt = "Press q to exit";

ScreenRow titleRow(bool client_stopped) {
    std::string text = kTitle;
    if (client_stopped) text += kClientStoppedNote;
    return {0, RowRole::kTitle, text};
}

void addBlock(std::vector<ScreenRow>& rows, int top, const wu& record, int64_t now) {
    const float timeleft = estimatedTimeLeft(record);
    const auto completion = completionTime(now, timeleft);
    // When no answer can be given, the task counts as not late.
    const bool late = completesAfterDeadline(record, now).value_or(false);
    const std::string lines[] = {
        "Name                 : " + record.name,
        "Application          : " + record.app_name,
        "App Version          : " + record.app_version,
        format("Progress             : %.2f%%", static_cast<double>(record.current_progress)),
        "Wu Started           : " + dateText(record.start_time),
        "CPU Time             : " + durationText(record.cpu_used),
        "Est. Time Remaining  : " + durationText(timeleft),
        "Est. Completion Time : " + dateText(completion),
        "Report Deadline      : " + dateText(record.report_deadline),
    };
    // Index 7 is the estimated completion line, the only line that can be painted late.
    constexpr int kCompletionLine = 7;
    for (int i = 0; i < static_cast<int>(std::size(lines)); ++i) {
        const RowRole role = (i == kCompletionLine && late) ? RowRole::kLate : RowRole::kBlock;
        rows.push_back({top + i, role, lines[i]});
    }
}

}  // namespace

// next carries over from slot to slot, so each slot takes a later record. With 2 slots and records
// [state 3 not in progress, in progress, in progress], the first record is passed over and the
// positions are 1 and 2.
MonitorEntries selectEntries(const WorkunitList& list, int32_t slots) {
    MonitorEntries entries;
    size_t next = 0;
    for (int32_t x = 0; x < slots; ++x) {
        for (;; ++next) {
            // The spare record stands for no workunit; reaching it leaves this task unshown.
            if (next >= workunitCount(list)) return {{}, true};
            const wu& record = list.records[next];
            if (record.in_progress) break;
            // A record with state 0 met before a slot is filled drops every position found so far.
            if (record.state == 0) return {{}, true};
        }
        entries.positions.push_back(next++);
    }
    return entries;
}

std::vector<ScreenRow> monitorRows(const WorkunitList& list, const MonitorEntries& entries,
                                   bool client_stopped, int64_t now) {
    std::vector<ScreenRow> rows{titleRow(client_stopped)};
    // In the problem case, no block is shown, not even for the entries that were found.
    if (entries.problem) {
        rows.push_back({kProblemRow, RowRole::kPlain, "Problem displaying current workunit"});
        rows.push_back({kProblemRow + 1, RowRole::kPlain,
                        "This may clear in a little while so either wait or quit and try again "
                        "later."});
        rows.push_back({kProblemRow + 3, RowRole::kPlain, kPrompt});
        return rows;
    }
    int top = kFirstBlockRow;
    for (const size_t position : entries.positions) {
        addBlock(rows, top, list.records[position], now);
        rows.push_back({top + kPromptOffset, RowRole::kPlain, kPrompt});
        top += kRowsPerEntry;
    }
    return rows;
}

}  // namespace tovrik

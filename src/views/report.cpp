// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/report.h"

#include <ostream>
#include <string>
#include <string_view>

#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

const char* stateLine(StateClass state) {
    // Gives the fixed state line for the three named classes; kOther gives nullptr so addBlock
    // prints the record's numeric state instead.
    switch (state) {
        case StateClass::kReady:
            return "State                : Ready\n";
        case StateClass::kFinished:
            return "State                : Finished\n";
        case StateClass::kInProgress:
            return "State                : In Progress\n";
        case StateClass::kOther:
            break;
    }
    return nullptr;
}

// A workunit's block is put together in text and written at once: a report of a hundred
// thousand workunits would otherwise pass a dozen pieces a block through the stream.
void addLine(std::string& text, std::string_view label, std::string_view value) {
    text.append(label).append(value).append("\n");
}

void addRunningLines(std::string& text, const wu& record, Clock now) {
    // The estimated completion is the clock's current time carried forward by the time left,
    // through completionTime.
    const float timeleft = estimatedTimeLeft(record);
    addLine(text, "Progress             : ", fixedText(record.current_progress, 2) + "%");
    addLine(text, "Wu Started           : ", dateText(record.start_time));
    addLine(text, "Est. Time Remaining  : ", durationText(timeleft));
    addLine(text, "Est. Completion Time : ", dateText(completionTime(now(), timeleft)));
}

void addBlock(std::string& text, const wu& record, StateClass state, Clock now) {
    addLine(text, "Name                 : ", record.name);
    addLine(text, "Application          : ", record.app_name);
    addLine(text, "App Version          : ", record.app_version);
    if (const char* line = stateLine(state))
        text += line;
    else
        text += format("State                : %d\n", record.state);
    // In-progress records get the running lines whatever their numeric state. Other records with a
    // state above 2, such as finished ones or state 6, show progress (without "%") and the final
    // CPU time; states 0 to 2 and negative ones show neither.
    if (state == StateClass::kInProgress) {
        addRunningLines(text, record, now);
    } else if (record.state > 2) {
        addLine(text, "Progress             : ", fixedText(record.current_progress, 2));
        addLine(text, "Final cpu            : ", fixedText(record.final_cpu_time, 6));
    }
    addLine(text, "Report Deadline      : ", dateText(record.report_deadline));
    text += "\n";
}

void printSummary(std::ostream& out, const Totals& totals) {
    out << "-------------------------------\n"
        << "Summary info\n"
        << format("Total number of wu's Ready %d\n", totals.ready)
        << format("Total number of wu's Finished %d\n", totals.finished)
        << format("Total number of wu's In Progress %d\n", totals.in_progress)
        << "-------------------------------\n";
}

}  // namespace

StateClass classifyState(const wu& record) {
    // in_progress wins over the numeric state. Otherwise 0–2 are Ready, 3–5 Finished, and anything
    // else, negative or 6 and above, is Other. For example, state 4 not in progress gives
    // Finished.
    if (record.in_progress) return StateClass::kInProgress;
    if (record.state >= 0 && record.state <= 2) return StateClass::kReady;
    if (record.state >= 3 && record.state <= 5) return StateClass::kFinished;
    return StateClass::kOther;  // 6 is "aborted" in the state file, not in progress
}

Totals walkWorkunits(const WorkunitList& list, int progress,
                     const std::function<void(const wu&, StateClass)>& show) {
    Totals totals;
    // Reads the first record, so the list must hold at least one; an unnamed first record stands
    // for an empty list and gives zero totals.
    if (list.records.front().name.empty()) return totals;
    for (size_t i = 0; i < workunitCount(list); ++i) {
        const wu& record = list.records[i];
        const StateClass state = classifyState(record);
        if (state == StateClass::kReady) ++totals.ready;
        if (state == StateClass::kFinished) ++totals.finished;
        if (state == StateClass::kInProgress) ++totals.in_progress;
        // Counting comes before the choice, so the summary's totals cover every record even in the
        // in-progress view.
        if (progress != 1 || state == StateClass::kInProgress) show(record, state);
    }
    return totals;
}

void printWorkunits(std::ostream& out, const WorkunitList& list, int progress, int summary,
                    Clock now) {
    // Without a clock given, the current time is read from currentTime.
    if (!now) now = currentTime;
    if (list.records.front().name.empty()) return;
    out << "\n";
    std::string block;
    // One string is cleared and refilled per record, so its storage is reused, and each block goes
    // out in a single write.
    const Totals totals = walkWorkunits(list, progress, [&](const wu& record, StateClass state) {
        block.clear();
        addBlock(block, record, state, now);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    });
    // The summary follows the listed blocks, with totals from the whole walk.
    if (summary != 0) printSummary(out, totals);
}

}  // namespace tovrik

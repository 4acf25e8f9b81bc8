// SPDX-License-Identifier: GPL-3.0-or-later

#include "report.h"

#include <ostream>

#include "text_format.h"
#include "timefmt.h"

namespace tovrik {
namespace {

// The three named classes map to fixed report lines; kOther yields nullptr, so printBlock falls
// back to printing the raw state number, such as "State : 6".
const char* stateLine(StateClass state) {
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

void printRunningLines(std::ostream& out, const wu& record, Clock now) {
    // The estimate is computed once and feeds both the remaining-time line and the completion
    // time, so the two lines agree.
    const float timeleft = estimatedTimeLeft(record);
    out << format("Progress             : %.2f%%\n", static_cast<double>(record.current_progress))
        << "Wu Started           : " << dateText(record.start_time) << "\n"
        << "Est. Time Remaining  : " << durationText(timeleft) << "\n"
        << "Est. Completion Time : " << dateText(completionTime(now(), timeleft)) << "\n";
}

void printBlock(std::ostream& out, const wu& record, StateClass state, Clock now) {
    out << "Name                 : " << record.name << "\n"
        << "Application          : " << record.app_name << "\n"
        << "App Version          : " << record.app_version << "\n";
    if (const char* line = stateLine(state))
        out << line;
    else
        out << format("State                : %d\n", record.state);
    if (state == StateClass::kInProgress) {
        printRunningLines(out, record, now);
    } else if (record.state > 2) {
        out << format("Progress             : %.2f\n", static_cast<double>(record.current_progress))
            << format("Final cpu            : %f\n", static_cast<double>(record.final_cpu_time));
    }
    out << "Report Deadline      : " << dateText(record.report_deadline) << "\n\n";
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
    // in_progress wins over the numeric state, so a running record whose state is 2 counts as in
    // progress, not as ready.
    if (record.in_progress) return StateClass::kInProgress;
    if (record.state >= 0 && record.state <= 2) return StateClass::kReady;
    if (record.state >= 3 && record.state <= 5) return StateClass::kFinished;
    return StateClass::kOther;  // 6 is "aborted" in the state file, not in progress
}

Totals walkWorkunits(const WorkunitList& list, int progress,
                     const std::function<void(const wu&, StateClass)>& show) {
    Totals totals;
    if (list.records.front().name.empty()) return totals;
    for (size_t i = 0; i < workunitCount(list); ++i) {
        const wu& record = list.records[i];
        const StateClass state = classifyState(record);
        if (state == StateClass::kReady) ++totals.ready;
        if (state == StateClass::kFinished) ++totals.finished;
        if (state == StateClass::kInProgress) ++totals.in_progress;
        // Every record is counted; only the callback is filtered. With progress 1, three ready
        // records and one running record give totals 3/0/1, while only the running one is shown.
        // kOther records are shown but never counted.
        if (progress != 1 || state == StateClass::kInProgress) show(record, state);
    }
    return totals;
}

void printWorkunits(std::ostream& out, const WorkunitList& list, int progress, int summary,
                    Clock now) {
    if (!now) now = currentTime;
    // Checking here, and not only in walkWorkunits, keeps even the leading blank line and the
    // summary from printing when the first record has no name.
    if (list.records.front().name.empty()) return;
    out << "\n";
    const Totals totals = walkWorkunits(list, progress, [&](const wu& record, StateClass state) {
        printBlock(out, record, state, now);
    });
    if (summary != 0) printSummary(out, totals);
}

}  // namespace tovrik

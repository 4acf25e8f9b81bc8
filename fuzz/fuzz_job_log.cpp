// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a job log: read whole and in pieces (the two readings must agree), every
// entry within the line format's promises, then summed by --history and printed as text and
// as JSON (which must parse).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "read/history.h"
#include "read/job_log.h"
#include "scratch_dir.h"
#include "views/history_view.h"

namespace {

struct Reading {
    std::vector<std::string> names;
    std::vector<double> numbers;
    uint64_t entries = 0;
    uint64_t skipped = 0;
    bool operator==(const Reading&) const = default;
};

void check(bool holds) {
    if (!holds) abort();
}

Reading readInPieces(std::string_view text, size_t piece) {
    Reading reading;
    tovrik::JobLogScan scan;
    const tovrik::JobLogVisitor visit = [&reading](const tovrik::JobLogEntry& entry) {
        check(!entry.name.empty() && entry.name.find_first_of(" \t\n") == std::string_view::npos);
        for (const double value : {entry.estimate, entry.cpu, entry.fpops, entry.elapsed}) {
            check(std::isfinite(value));
            reading.numbers.push_back(value);
        }
        reading.numbers.push_back(static_cast<double>(entry.finished));
        reading.names.emplace_back(entry.name);
    };
    for (size_t at = 0; at < text.size(); at += piece)
        tovrik::scanJobLog(scan, text.substr(at, piece), visit);
    tovrik::finishJobLog(scan, visit);
    check(scan.partial.empty() && !scan.overlong);
    reading.entries = scan.entries;
    reading.skipped = scan.skipped;
    check(reading.entries == reading.names.size());
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reading whole = readInPieces(text, text.size() + 1);
    const size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    check(readInPieces(text, piece) == whole);

    // The same bytes as the only job log of a data directory, summed over a window of days.
    static const std::string directory = fuzz::scratchDir();
    fuzz::writeFile(directory + "/job_log_fuzz.example.org.txt", data, size);
    const int days = size == 0 ? 7 : 1 + data[size - 1] % 40;
    std::ostringstream err, out;
    const tovrik::History history = tovrik::readHistory(
        directory, {}, "", tovrik::dayStarts(1797163200, days, true), true, err);
    check(history.projects.size() == 1 && history.skipped == whole.skipped);
    check(history.total.tasks <= whole.entries);
    tovrik::ChartStyle style;
    style.height = 1 + static_cast<int>(size % 9);
    tovrik::printHistory(out, history, style);
    style.blocks = false;
    style.width = 20 + size % 100;
    tovrik::printHistory(out, history, style);
    std::ostringstream json;
    tovrik::printHistoryJson(json, history);
    check(nlohmann::json::accept(json.str()));
    return 0;
}

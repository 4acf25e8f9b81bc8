// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the client's event log: every message is mended text, and the last N
// messages read from the end of the file are the tail of the whole reading, for every N and
// with a project filter; then printed as text and as JSON lines (each must parse).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "read/event_log.h"
#include "scratch_dir.h"
#include "views/log_view.h"

namespace {

void check(bool holds) {
    if (!holds) abort();
}

std::vector<std::string> readAll(const std::vector<std::string>& paths,
                                 const tovrik::LogFilter& filter, uint64_t count) {
    std::vector<std::string> all;
    tovrik::readLogFiles(paths, filter, count, [&all](const tovrik::LogMessage& message) {
        check(message.text.size() <= tovrik::kMaxLogMessage + 16);
        check(message.text.find('\r') == std::string::npos);
        all.push_back(message.project + '\x01' + message.text + '\x01' +
                      std::to_string(message.time.value_or(-1)));
    });
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string directory = fuzz::scratchDir();
    // The input as .old and .txt, split at a point the first byte picks.
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    fuzz::writeFile(directory + "/stdoutdae.old", data, split);
    fuzz::writeFile(directory + "/stdoutdae.txt", data + split, size - split);
    const std::vector<std::string> paths = tovrik::eventLogFiles(directory);
    tovrik::LogFilter filter;
    std::vector<tovrik::LogMessage> everything;
    tovrik::readLogFiles(paths, {}, 0,
                         [&everything](const tovrik::LogMessage& m) { everything.push_back(m); });
    for (const bool filtered : {false, true}) {
        if (filtered) filter.project = "Ab";
        const auto whole = readAll(paths, filter, 0);
        // The filtered reading passes over lines: it must keep what the filter keeps of all.
        size_t kept = 0;
        for (const tovrik::LogMessage& m : everything) kept += tovrik::messageKept(filter, m);
        check(kept == whole.size());
        for (const uint64_t count : {uint64_t{1}, uint64_t{2}, uint64_t{7}}) {
            const auto tail = readAll(paths, filter, count);
            const size_t expected = std::min<size_t>(count, whole.size());
            check(tail.size() == expected);
            check(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(expected)));
        }
    }
    std::ostringstream text, json;
    tovrik::LocalTextCache times;
    tovrik::readLogFiles(paths, {}, 0, [&](const tovrik::LogMessage& message) {
        tovrik::printLogMessage(text, message, true, times);
        tovrik::printLogJson(json, message);
    });
    std::istringstream lines(json.str());
    for (std::string line; std::getline(lines, line);) check(nlohmann::json::accept(line));
    return 0;
}

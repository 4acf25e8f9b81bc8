// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/log_tab.h"

#include <sstream>

#include "core/task_query.h"
#include "views/log_view.h"

namespace tovrik {
namespace {

void keep(LogTabData& data, const LogMessage& message) {
    data.messages.push_back(message);
    // The deque is capped at kLogTabMessages, dropping the oldest message first.
    if (data.messages.size() > kLogTabMessages) data.messages.pop_front();
}

}  // namespace

void updateLog(LogTabData& data, const std::string& directory) {
    const LogVisitor visit = [&data](const LogMessage& message) { keep(data, message); };
    // Later calls only follow the source chosen on the first call, whichever of file or journal
    // was set; if neither was set, they read nothing.
    if (data.started) {
        if (data.file) followLogFile(*data.file, visit);
        if (data.journal) followJournal(*data.journal, 0, visit);
        return;
    }
    data.started = true;
    const std::vector<std::string> files = eventLogFiles(directory);
    JournalChoice choice;
    // logFileIsCurrent decides whether the file is used, and choice is then handed to openJournal.
    // readLogFiles returns where it stopped, and the follower starts from there, so later passes
    // read only appended messages.
    if (!files.empty() && logFileIsCurrent(files, choice)) {
        const LogEnd end = readLogFiles(files, LogFilter{}, kLogTabMessages, visit);
        data.file.emplace(directory + "/stdoutdae.txt", LogFilter{}, end);
        return;
    }
    data.journal.emplace(LogFilter{});
    std::string error;
    if (!openJournal(*data.journal, choice, error)) {
        // On failure the reader is dropped, so later calls follow nothing and problem keeps the
        // error to show.
        data.journal.reset();
        data.problem = files.empty() ? "No stdoutdae.txt here, and the journal: " + error : error;
        return;
    }
    readJournal(*data.journal, kLogTabMessages, visit);
    if (data.messages.empty())
        data.problem = mayLackJournalAccess()
                           ? "No message of the client in the journal: reading it may need the "
                             "group systemd-journal or adm"
                           : "No message of the client in its log";
}

std::vector<std::string> logLines(const LogTabData& data, const std::string& text) {
    std::vector<std::string> lines;
    LocalTextCache times;
    std::ostringstream out;
    for (const LogMessage& message : data.messages) {
        if (!text.empty() && !containsText(message.project, text) &&
            !containsText(message.text, text))
            continue;
        // The stream is reused: str("") empties it per message, and the times cache is shared
        // across all messages.
        out.str("");
        printLogMessage(out, message, false, times);
        std::istringstream split(out.str());
        // A message printing several lines yields one entry per line; getline drops the newlines.
        for (std::string line; std::getline(split, line);) lines.push_back(line);
    }
    return lines;
}

}  // namespace tovrik

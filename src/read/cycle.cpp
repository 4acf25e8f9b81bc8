// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/cycle.h"

#include <libxml/parser.h>
#include <unistd.h>

#include <ostream>
#include <sstream>

#include "read/xml_input.h"

namespace tovrik {
namespace {

// This counts the first read too: at most ten reads with nine pauses between them, so about 1.8 s
// of waiting in all.
constexpr int kRereadAttempts = 10;
constexpr useconds_t kRereadPause = 200000;  // microseconds

}  // namespace

ReadStatus loadWorkunits(const DataPaths& paths, WorkunitList& list, std::ostream& out,
                         std::ostream& err) {
    // Held back until the whole file has proved well-formed: a broken file gives its message
    // and nothing that was read before the fault.
    std::ostringstream reader_out, reader_err;
    const ReadStatus status =
        readStateFile(chooseStateFile(paths), paths.slots, list, reader_out, reader_err);
    if (status == ReadStatus::kOk) {
        out << reader_out.str();
        err << reader_err.str();
    }
    return status;
}

ReadStatus reloadWorkunits(const DataPaths& paths, WorkunitList& list, std::ostream& out,
                           std::ostream& err) {
    ReadStatus status = loadWorkunits(paths, list, out, err);
    for (int attempt = 1; status != ReadStatus::kOk && attempt < kRereadAttempts; ++attempt) {
        usleep(kRereadPause);
        // A failed read may have left records in list; a retry starts from an empty one so nothing
        // is counted twice.
        list = WorkunitList{};
        status = loadWorkunits(paths, list, out, err);
    }
    return status;
}

// Only kEmpty gets its own message; every other failed status gets the parse message and the
// directory hint.
int readFailed(ReadStatus status, std::ostream& err) {
    if (status == ReadStatus::kEmpty)
        err << "empty document\n";
    else
        err << "Document not parsed successfully.\n"
               "Check that you entered the correct directory for boinc\n";
    return 1;
}

int readAndShow(const DataPaths& paths, const ShowStep& show, std::ostream& out,
                std::ostream& err) {
    ShowResult result = ShowResult::kReadAgain;
    // Each cycle builds a new list, so nothing from the previous read survives. Only the first
    // read is tried once; later ones go through the retrying reload.
    for (bool first = true; result == ShowResult::kReadAgain; first = false) {
        WorkunitList list;
        // A re-read may meet the client replacing its state file; give it a moment.
        const ReadStatus status =
            first ? loadWorkunits(paths, list, out, err) : reloadWorkunits(paths, list, out, err);
        if (status != ReadStatus::kOk) return readFailed(status, err);
        result = show(list);
    }
    xmlCleanupParser();
    // 130 is 128 plus SIGINT's number 2, the status a shell reports for a program ended by Ctrl-C.
    if (result == ShowResult::kInterrupted) return 130;
    return result == ShowResult::kFailed ? 1 : 0;
}

std::vector<Project> projectsForNames(const DataPaths& paths, const char* files,
                                      std::ostream& err) {
    WorkunitList list;
    std::ostringstream ignored;
    // Giving the same discarded stream as both out and err drops every reader message, whether or
    // not the read succeeds.
    if (loadWorkunits(paths, list, ignored, ignored) == ReadStatus::kOk) return list.projects;
    err << "tovrik: the state file could not be read: projects are named by their " << files
        << "\n";
    return {};
}

}  // namespace tovrik

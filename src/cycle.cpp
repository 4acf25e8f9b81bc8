#include "cycle.h"

#include <libxml/parser.h>
#include <unistd.h>

#include <ostream>
#include <sstream>

#include "xml_input.h"

namespace tovrik {
namespace {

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

int readAndShow(const DataPaths& paths, const ShowStep& show, std::ostream& out,
                std::ostream& err) {
    ShowResult result = ShowResult::kReadAgain;
    for (bool first = true; result == ShowResult::kReadAgain; first = false) {
        WorkunitList list;
        ReadStatus status = loadWorkunits(paths, list, out, err);
        // A re-read may meet the client replacing its state file; give it a moment.
        for (int attempt = 1; !first && status != ReadStatus::kOk && attempt < kRereadAttempts;
             ++attempt) {
            usleep(kRereadPause);
            list = WorkunitList{};
            status = loadWorkunits(paths, list, out, err);
        }
        if (status == ReadStatus::kNotParsed) {
            err << "Document not parsed successfully.\n"
                   "Check that you entered the correct directory for boinc\n";
            return 1;
        }
        if (status == ReadStatus::kEmpty) {
            err << "empty document\n";
            return 1;
        }
        result = show(list);
    }
    xmlCleanupParser();
    if (result == ShowResult::kInterrupted) return 130;
    return result == ShowResult::kFailed ? 1 : 0;
}

}  // namespace tovrik

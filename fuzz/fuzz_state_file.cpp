// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a data directory's client_state.xml, through the whole reading of the
// state file, both forms of the report, the task model, the task table and --json. The slot
// directories are fixed: slot 0 keeps a state.sah progress line, slot 1 only the client's
// boinc_task_state.xml, so that active tasks that name them reach both progress sources.
// Whatever the bytes, the report and --json hold no terminal control, no other control
// character but tab, line feed and carriage return, and nothing that is not UTF-8.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "core/task.h"
#include "core/task_query.h"
#include "core/text_mend.h"
#include "core/workunit.h"
#include "read/cycle.h"
#include "read/datadir.h"
#include "scratch_dir.h"
#include "views/host_json.h"
#include "views/host_view.h"
#include "views/json_report.h"
#include "views/project_table.h"
#include "views/report.h"
#include "views/table_report.h"
#include "views/transfer_table.h"

namespace {

int64_t fixedClock() {
    return 1797400000;
}

const tovrik::DataPaths& dataPaths() {
    static const tovrik::DataPaths paths = [] {
        const std::string dir = fuzz::scratchDir();
        std::filesystem::create_directories(dir + "/slots/0");
        std::filesystem::create_directories(dir + "/slots/1");
        fuzz::writeFile(dir + "/slots/0/state.sah", "<fl>72000</fl>\n<prog>0.41732910</prog>\n");
        fuzz::writeFile(dir + "/slots/0/work_unit.sah",
                        "<soft_link>../../projects/x/wu</soft_link>");
        fuzz::writeFile(dir + "/slots/1/boinc_task_state.xml",
                        "<active_task>\n<checkpoint_cpu_time>6.77</checkpoint_cpu_time>\n"
                        "<checkpoint_elapsed_time>12.02</checkpoint_elapsed_time>\n"
                        "<fraction_done>0.002056</fraction_done>\n</active_task>\n");
        return tovrik::buildPaths(dir);
    }();
    return paths;
}

void checkShowable(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') abort();
            ++i;
            continue;
        }
        const tovrik::Utf8Scan scan = tovrik::scanUtf8(std::string_view(text).substr(i), true);
        if (scan.kind != tovrik::Utf8Kind::kKept) abort();
        i += scan.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    fuzz::failOnLibraryMessages();
    dataPaths();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tovrik::DataPaths& paths = dataPaths();
    fuzz::writeFile(paths.state_file, data, size);
    tovrik::WorkunitList list;
    std::ostringstream out, err;
    if (tovrik::loadWorkunits(paths, list, out, err) == tovrik::ReadStatus::kOk) {
        tovrik::printWorkunits(out, list, 0, 1, fixedClock);
        tovrik::printWorkunits(out, list, 1, 0, fixedClock);
        checkShowable(out.str());
        // The model as a running client would give it, every order and a narrow terminal.
        const tovrik::TaskModel model = tovrik::buildTaskModel(list, true, fixedClock());
        tovrik::TaskQuery query;
        for (const tovrik::SortKey key : tovrik::kSortKeys) {
            query.sort = key;
            query.reverse = !query.reverse;
            tovrik::printTaskTable(out, model, query, true, {true, 40, true, true});
        }
        query.sort.reset();
        query.project = "a";
        std::ostringstream json;
        tovrik::printJson(json, model, query);
        checkShowable(json.str());
        // The projects, transfers and host views, as tables and documents; the disk is not
        // walked (its figures come from the file system, not the bytes).
        std::ostringstream views;
        const tovrik::DiskReport disk;
        for (const bool summary : {false, true}) {
            tovrik::printProjectTable(views, model, summary, {true, 40, true, true});
            tovrik::printTransferTable(views, model, summary, {});
        }
        tovrik::printHostView(views, model, disk);
        tovrik::printProjectsJson(views, model);
        tovrik::printTransfersJson(views, model);
        tovrik::printHostJson(views, model, disk);
        checkShowable(views.str());
    }
    return 0;
}

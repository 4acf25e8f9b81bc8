// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a slot's state.sah (read for its "prog" line), and the same bytes as the
// boinc_task_state.xml of a slot without state.sah (the other progress source).
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/workunit.h"
#include "read/slot_progress.h"
#include "scratch_dir.h"

namespace {

const std::string& slotsPath() {
    static const std::string slots = [] {
        const std::string path = fuzz::scratchDir() + "/slots/";
        std::filesystem::create_directories(path + "0");
        std::filesystem::create_directories(path + "1");
        return path;
    }();
    return slots;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    fuzz::failOnLibraryMessages();
    slotsPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& slots = slotsPath();
    const std::string state_sah = tovrik::slotFilePath(slots, 0, "state.sah");
    fuzz::writeFile(state_sah, data, size);
    fuzz::writeFile(tovrik::slotFilePath(slots, 1, "boinc_task_state.xml"), data, size);

    float percent = -1;
    // The file was just written: failing to open it would be a fault of the reader.
    if (tovrik::readProgressLine(state_sah, percent) == tovrik::ProgressLine::kCannotOpen) abort();

    std::ostringstream err;
    for (int32_t slot : {0, 1}) {
        tovrik::wu record = tovrik::newWu();
        record.slot = slot;
        tovrik::updateProgress(record, slots, err);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a data directory's client_state.xml, through the reading and the task
// model into the metrics (the tasks', projects', transfers' and disk's); whatever the file holds,
// the text must be one a scraper accepts: valid UTF-8, each line a "# HELP", a "# TYPE" or a sample
// whose label values are closed and escaped as the format says. Anything else aborts.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "core/task.h"
#include "read/cycle.h"
#include "read/datadir.h"
#include "scratch_dir.h"
#include "views/host_metrics.h"
#include "views/metrics.h"

namespace {

const tovrik::DataPaths& dataPaths() {
    static const tovrik::DataPaths paths = [] {
        const std::string dir = fuzz::scratchDir();
        std::filesystem::create_directories(dir + "/slots/0");
        fuzz::writeFile(dir + "/slots/0/boinc_task_state.xml",
                        "<active_task>\n<checkpoint_elapsed_time>12.02</checkpoint_elapsed_time>\n"
                        "<fraction_done>0.002056</fraction_done>\n</active_task>\n");
        return tovrik::buildPaths(dir);
    }();
    return paths;
}

void require(bool condition) {
    if (!condition) abort();
}

// The length of the valid UTF-8 sequence at the start of text; aborts when there is none.
size_t utf8Length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    require(length > 0 && length <= text.size());
    for (size_t i = 1; i < length; ++i) require((byte(i) & 0xC0) == 0x80);
    if (length == 3) {
        const unsigned code = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        require(code >= 0x800 && (code < 0xD800 || code > 0xDFFF));
    }
    if (length == 4) {
        const unsigned code = (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12;
        require(code >= 0x10000 && code <= 0x10FFFF);
    }
    return length;
}

bool nameChar(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (!first && c >= '0' && c <= '9');
}

void checkSample(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && nameChar(line[i], i == 0)) ++i;
    require(i > 0);
    if (i < line.size() && line[i] == '{') {
        ++i;
        for (bool first = true; i < line.size() && line[i] != '}'; first = false) {
            if (!first) require(line[i++] == ',');
            const size_t start = i;
            while (i < line.size() && nameChar(line[i], i == start)) ++i;
            require(i > start && line.substr(i, 2) == "=\"");
            for (i += 2; i < line.size() && line[i] != '"';) {
                if (line[i] == '\\') {
                    require(i + 1 < line.size() &&
                            std::string_view("\\\"n").find(line[i + 1]) != std::string_view::npos);
                    i += 2;
                } else {
                    i += utf8Length(line.substr(i));
                }
            }
            require(i < line.size());
            ++i;  // the closing quote
        }
        require(i < line.size());
        ++i;  // the closing brace
    }
    require(i < line.size() && line[i] == ' ');
    const std::string value(line.substr(i + 1));
    if (value == "NaN" || value == "+Inf" || value == "-Inf") return;
    char* end = nullptr;
    strtod(value.c_str(), &end);
    require(!value.empty() && end == value.c_str() + value.size());
}

void checkExposition(std::string_view text) {
    require(!text.empty() && text.back() == '\n');
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.substr(0, 7) == "# HELP " || line.substr(0, 7) == "# TYPE ") {
            for (size_t i = 0; i < line.size();) i += utf8Length(line.substr(i));
        } else {
            checkSample(line);
        }
        text.remove_prefix(end + 1);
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
    std::ostringstream notes, text;
    if (tovrik::loadWorkunits(paths, list, notes, notes) != tovrik::ReadStatus::kOk) return 0;
    const tovrik::TaskModel model = tovrik::buildTaskModel(list, true, 1797400000);
    tovrik::printTaskMetrics(text, model, tovrik::TaskQuery{}, 1797400000.25);
    tovrik::TaskQuery query;
    query.project = "a";
    tovrik::printTaskMetrics(text, model, query, std::nullopt);
    // The projects', transfers' and disk's families, with a disk report and without one.
    const tovrik::DiskReport disk;
    tovrik::printHostMetrics(text, model, tovrik::TaskQuery{}, &disk);
    tovrik::printHostMetrics(text, model, query, nullptr);
    checkExposition(text.str());
    return 0;
}

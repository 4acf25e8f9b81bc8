// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a notice's HTML and as a notices archive: the plain text holds no control
// character, no terminal control and no run of blanks, and is UTF-8 that mending leaves as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/html_text.h"
#include "core/text_mend.h"
#include "read/notices.h"
#include "scratch_dir.h"
#include "views/notices_view.h"

namespace {

void check(bool holds) {
    if (!holds) abort();
}

void checkPlain(const std::string& text) {
    check(tovrik::mendText(text) == text);
    check(text.find('\n') == std::string::npos && text.find('\t') == std::string::npos);
    check(text.find("  ") == std::string::npos);
    check(text.empty() || (text.front() != ' ' && text.back() != ' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::failOnLibraryMessages();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkPlain(tovrik::htmlToText(bytes));
    tovrik::NoticesRead read;
    read.notices = tovrik::parseNoticeArchive(bytes);
    for (const tovrik::Notice& notice : read.notices) {
        checkPlain(notice.title);
        checkPlain(notice.description);
    }
    std::ostringstream text, json;
    tovrik::printNotices(text, read, size % 3 == 0 ? std::optional<size_t>() : size % 100);
    tovrik::printNoticesJson(json, read);
    check(nlohmann::json::accept(json.str()));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/prefs_check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/text_mend.h"
#include "read/prefs.h"

namespace tovrik {
namespace {

// One mebibyte, 1048576 bytes; cutting the text to this keeps its length well within the int that
// xmlReadMemory takes.
constexpr size_t kLargest = 1 << 20;

// The first opening tag's name at or after where the parser stopped (line and column from 1):
// an element the client's lenient parser loses begins there.
std::string firstElementFrom(std::string_view text, int line, int column) {
    size_t at = 0;
    for (int n = 1; n < line && at < text.size(); ++n) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return {};
        at = end + 1;
    }
    if (column > 1) at += static_cast<size_t>(column - 1);
    if (at > text.size()) return {};
    // A '<' followed by '/', '!' or '?' has no name characters, so end tags, comments and
    // declarations are passed over until an opening tag's name, at most 63 characters, is found.
    for (size_t open = text.find('<', at); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
        size_t name_end = open + 1;
        while (name_end < text.size() && name_end - open < 64 &&
               (std::isalnum(static_cast<unsigned char>(text[name_end])) || text[name_end] == '_' ||
                text[name_end] == '-'))
            ++name_end;
        if (name_end > open + 1) return std::string(text.substr(open + 1, name_end - open - 1));
    }
    return {};
}

}  // namespace

PrefsFileCheck checkPrefsText(std::string_view text) {
    PrefsFileCheck check;
    check.found = true;
    text = text.substr(0, std::min(text.size(), kLargest));
    // Clearing the last error first means the error read below belongs to this parse.
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "prefs.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc) {
        xmlFreeDoc(doc);
        return check;
    }
    check.well_formed = false;
    int error_column = 0;
    if (const xmlError* error = xmlGetLastError()) {
        // A negative line from the library is clamped to 0, so it counts as unknown.
        check.line = std::clamp(error->line, 0, INT_MAX);
        error_column = error->int2;
        if (error->message) {
            std::string words = mendText(error->message);
            while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
                words.pop_back();
            check.error = words.substr(0, 200);
        }
    }
    if (check.line > 0)
        check.next_setting = firstElementFrom(text, check.line, std::max(error_column, 1));
    return check;
}

PrefsFileCheck checkPrefsFile(const std::string& path) {
    bool found = false;
    const std::string text = readSmallFile(path, found);
    // Without a regular file the check is default-constructed, with found false.
    if (!found) return {};
    return checkPrefsText(text);
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/notices.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/html_text.h"
#include "core/numbers.h"
#include "read/files.h"
#include "read/small_xml.h"

namespace tovrik {
namespace {

// Only files in notices/ whose names begin with this prefix and end with this suffix are taken as
// archives; both are handed to namesIn.
constexpr std::string_view kPrefix = "archive_";
constexpr std::string_view kSuffix = ".xml";

std::vector<Notice> noticesOf(const XmlDoc& doc) {
    std::vector<Notice> notices;
    // A document that failed to parse, or whose root is not named "notices", gives an empty list
    // rather than an error.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isElement(root, "notices")) return notices;
    // Only direct children of the root named "notice" become notices; any other child is passed
    // over.
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isElement(node, "notice")) continue;
        Notice notice;
        notice.title = htmlToText(elementText(childNamed(node, "title")));
        notice.description = htmlToText(elementText(childNamed(node, "description")));
        notice.link = htmlToText(elementText(childNamed(node, "link")));
        notice.project = htmlToText(elementText(childNamed(node, "project_name")));
        notice.category = htmlToText(elementText(childNamed(node, "category")));
        notice.create_time =
            truncateToInt64(leadingDouble(elementText(childNamed(node, "create_time"))));
        notice.arrival_time =
            truncateToInt64(leadingDouble(elementText(childNamed(node, "arrival_time"))));
        // Any nonzero leading integer marks the notice private, so "1" and "2" both count and "0"
        // does not.
        notice.is_private = leadingInteger(elementText(childNamed(node, "is_private"))) != 0;
        notices.push_back(std::move(notice));
    }
    return notices;
}

std::string shownName(std::string_view name) {
    std::string shown;
    for (const char c : name) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return shown;
}

}  // namespace

// The parser's error text is dropped; a document that fails to parse reaches noticesOf as null and
// gives no notices.
std::vector<Notice> parseNoticeArchive(std::string_view bytes) {
    std::string error;
    return noticesOf(parseSmallXml(bytes, error));
}

NoticesRead readNotices(const std::string& directory) {
    NoticesRead read;
    const std::string folder = directory + "/notices";
    // Without a notices folder the result stays empty, and folder stays false.
    if (!isDirectory(folder)) return read;
    read.folder = true;
    const std::vector<std::string> names = namesIn(folder, kPrefix, kSuffix);
    for (const std::string& name : names) {
        std::string error;
        const XmlDoc doc = readSmallXml(folder + "/" + name, error);
        // An archive that cannot be read adds one warning and is skipped, and the other archives
        // are still read.
        if (!doc) {
            read.warnings.push_back("notices/" + shownName(name) + ": " + error);
            continue;
        }
        for (Notice& notice : noticesOf(doc)) read.notices.push_back(std::move(notice));
    }
    // Newest first: create_time descending, then arrival_time descending, so (200, 1) comes before
    // (100, 5), which comes before (100, 3); the stable sort keeps notices with equal times in the
    // order they were read.
    std::stable_sort(read.notices.begin(), read.notices.end(),
                     [](const Notice& a, const Notice& b) {
                         if (a.create_time != b.create_time) return a.create_time > b.create_time;
                         return a.arrival_time > b.arrival_time;
                     });
    return read;
}

}  // namespace tovrik

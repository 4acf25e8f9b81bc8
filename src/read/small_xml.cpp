// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/small_xml.h"

#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text_mend.h"
#include "read/files.h"
#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {

// Mends the bytes into a copy reserved at the input's size, then builds a tree with recovery on. A
// result without a root element counts as no document, so a caller that gets a document back can
// always take its root.
XmlDoc parseSmallXml(std::string_view bytes, std::string& error) {
    std::string mended;
    mended.reserve(bytes.size());
    sanitizeXmlBytes(bytes.data(), bytes.size(), true, mended);
    // Recovery keeps what precedes damage; no huge-document option, so libxml2's own limits on
    // a text's size and on nesting hold.
    XmlDoc doc(xmlReadMemory(mended.data(), static_cast<int>(mended.size()), nullptr, nullptr,
                             kParseOptions | XML_PARSE_RECOVER | XML_PARSE_NOBLANKS));
    // Recovery can still return a document when there is no element at all, for example empty or
    // text-only input; both cases give the same reason.
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        error = "no XML document";
        return nullptr;
    }
    return doc;
}

// The size is checked twice: fstat rejects a file that is already too large without reading it,
// and the check in the loop catches a file that grows while it is read.
XmlDoc readSmallXml(const std::string& path, std::string& error) {
    const Fd file(openRegularFile(path));
    struct stat status {};
    if (file.fd < 0 || fstat(file.fd, &status) != 0) {
        // errno may be zero here; the reason then falls back to ENOENT's text, so it still names a
        // failure.
        error = std::strerror(errno ? errno : ENOENT);
        return nullptr;
    }
    if (static_cast<uint64_t>(status.st_size) > kMaxSmallXml) {
        // The shift turns bytes into MiB: 32 << 20 >> 20 is 32, giving "larger than 32 MiB: not
        // read".
        error = "larger than " + std::to_string(kMaxSmallXml >> 20) + " MiB: not read";
        return nullptr;
    }
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(file.fd, buffer, sizeof buffer);
        // Only an interrupted read is retried. Any other error, like the end of the file, ends the
        // loop, so the bytes read so far are still parsed.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > kMaxSmallXml) {
            error = "grew past " + std::to_string(kMaxSmallXml >> 20) + " MiB while read";
            return nullptr;
        }
    }
    return parseSmallXml(bytes, error);
}

// xmlNodeGetContent allocates the text of the node and all its descendants joined together; it is
// freed only after mendText has built its own string from it.
std::string elementText(const xmlNode* node) {
    if (!node) return {};
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    std::string text = mendText(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Matches on the local name alone, whatever the namespace; text, comments and other node types
// never match.
bool isElement(const xmlNode* node, std::string_view name) {
    return node && node->type == XML_ELEMENT_NODE &&
           name == reinterpret_cast<const char*>(node->name);
}

// Looks only at direct children and returns the first match in document order.
const xmlNode* childNamed(const xmlNode* node, std::string_view name) {
    if (!node) return nullptr;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (isElement(child, name)) return child;
    return nullptr;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The client's small XML files (statistics, notices archives): read whole, mended as the state
// file is, and parsed into a tree, as they hold days and news items, never thousands of tasks.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace tovrik {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// The largest such file read: ten years of statistics are some 2 MiB.
inline constexpr size_t kMaxSmallXml = 32 << 20;

// The document, or empty with a one-line reason in error (missing, too large, no XML). A file
// damaged part way gives what could be read before the damage.
XmlDoc readSmallXml(const std::string& path, std::string& error);

// A parsed document from bytes, mended first; for tests and fuzzing.
XmlDoc parseSmallXml(std::string_view bytes, std::string& error);

// The text of an element (CDATA included), mended; empty when it has none.
std::string elementText(const xmlNode* node);

// The element's first child element of that name, or null.
const xmlNode* childNamed(const xmlNode* node, std::string_view name);

bool isElement(const xmlNode* node, std::string_view name);

}  // namespace tovrik

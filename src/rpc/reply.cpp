// SPDX-License-Identifier: GPL-3.0-or-later

#include "rpc/reply.h"

#include <libxml/parser.h>

#include "core/text_mend.h"
#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {
namespace {

// No reply of the operations tovrik sends nests deeper than a few levels, nor holds this many
// elements; a reply that does is refused rather than held in memory.
constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxElements = 200000;

struct ReplyReading {
    RpcElement root;
    std::vector<RpcElement*> open;  // the path from the root to the element being read
    size_t elements = 0;
    bool refused = false;
    xmlParserCtxt* parser = nullptr;

    void refuse() {
        refused = true;
        if (parser) xmlStopParser(parser);
    }
};

ReplyReading& readingOf(void* context) {
    return *static_cast<ReplyReading*>(context);
}

void onStart(void* context, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
             const xmlChar**, int, int, const xmlChar**) {
    ReplyReading& reading = readingOf(context);
    if (reading.open.size() >= kMaxDepth || ++reading.elements > kMaxElements)
        return reading.refuse();
    const char* name = reinterpret_cast<const char*>(localname);
    if (reading.open.empty()) {
        reading.root.name = name;
        reading.open.push_back(&reading.root);
        return;
    }
    RpcElement& parent = *reading.open.back();
    parent.children.push_back(RpcElement{name, {}, {}});
    reading.open.push_back(&parent.children.back());
}

void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    ReplyReading& reading = readingOf(context);
    if (reading.open.empty()) return;
    RpcElement& element = *reading.open.back();
    // The client pads values with white space and may hold any byte in them: trimmed, then
    // mended, as a view shows them.
    const size_t first = element.text.find_first_not_of(" \t\r\n");
    const size_t last = element.text.find_last_not_of(" \t\r\n");
    element.text = first == std::string::npos
                       ? std::string()
                       : mendText(element.text.substr(first, last - first + 1));
    reading.open.pop_back();
}

void onText(void* context, const xmlChar* text, int length) {
    ReplyReading& reading = readingOf(context);
    if (!reading.open.empty())
        reading.open.back()->text.append(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(length));
}

// The client sends no document type; one could declare entities that expand without bound.
void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    readingOf(context).refuse();
}

void onError(void* context, xmlError* error) {
    if (error && error->level == XML_ERR_FATAL) readingOf(context).refuse();
}

}  // namespace

std::string escapeXml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string frameRequest(std::string_view body) {
    std::string request = "<boinc_gui_rpc_request>\n";
    request += body;
    request += "\n</boinc_gui_rpc_request>\n";
    request += kRpcEnd;
    return request;
}

size_t replyEnd(std::string_view received, size_t searched_from) {
    // The end may straddle what was searched and what came since.
    const size_t from =
        searched_from >= kReplyEnd.size() ? searched_from - kReplyEnd.size() + 1 : 0;
    const size_t at = received.find(kReplyEnd, from);
    return at == std::string_view::npos ? 0 : at + kReplyEnd.size();
}

const RpcElement* childOf(const RpcElement& element, std::string_view name) {
    for (const RpcElement& child : element.children)
        if (child.name == name) return &child;
    return nullptr;
}

std::string childText(const RpcElement& element, std::string_view name) {
    const RpcElement* child = childOf(element, name);
    return child ? child->text : std::string();
}

std::optional<RpcElement> parseReply(std::string_view reply) {
    if (!reply.empty() && reply.back() == kRpcEnd) reply.remove_suffix(1);
    // Mended as the state file is: raw 0x03 and other controls become U+FFFD, bytes that are
    // not UTF-8 too, and an "&" that starts no predefined or numeric reference becomes "&amp;",
    // so no entity of the client's naming ever reaches the parser.
    std::string mended;
    sanitizeXmlBytes(reply.data(), reply.size(), true, mended);
    if (mended.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onText;
    sax.cdataBlock = onText;
    sax.internalSubset = onDocumentType;
    sax.serror = onError;
    ReplyReading reading;
    const XmlParser parser(xmlCreatePushParserCtxt(&sax, &reading, nullptr, 0, "reply"));
    if (!parser) return std::nullopt;
    reading.parser = parser.get();
    xmlCtxtUseOptions(parser.get(), kParseOptions);
    const int status =
        xmlParseChunk(parser.get(), mended.data(), static_cast<int>(mended.size()), 1);
    if (status != 0 || reading.refused || !parser->wellFormed ||
        reading.root.name != "boinc_gui_rpc_reply")
        return std::nullopt;
    return std::move(reading.root);
}

ReplyOutcome outcomeOf(const RpcElement& reply) {
    if (childOf(reply, "success")) return {ReplyKind::kSuccess, {}};
    if (childOf(reply, "unauthorized")) return {ReplyKind::kUnauthorized, {}};
    if (const RpcElement* error = childOf(reply, "error")) return {ReplyKind::kError, error->text};
    return {ReplyKind::kOther, {}};
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/sax_cursor.h"

#include <libxml/parserInternals.h>

namespace tovrik {
namespace {

SaxCursor& cursorOf(void* context) {
    return *static_cast<SaxCursor*>(context);
}

void onStartElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**) {
    cursorOf(context).startElement(localname, prefix, uri);
}

void onEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    cursorOf(context).endElement();
}

void onCharacters(void* context, const xmlChar* characters, int length) {
    cursorOf(context).characters(characters, length);
}

void onCData(void* context, const xmlChar* characters, int length) {
    cursorOf(context).cdata(characters, length);
}

void onComment(void* context, const xmlChar*) {
    cursorOf(context).otherChild();
}

void onProcessingInstruction(void* context, const xmlChar*, const xmlChar*) {
    cursorOf(context).otherChild();
}

// The client writes no document type; one could declare entities that expand without bound
// or load outside files, so a file with one is refused before its declarations are read.
void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    cursorOf(context).fail();
}

// The library says nothing of its own: the run's own message tells of a failed reading. A fatal
// error ends the reading there; after one the library would only go on looking for more.
void onError(void* context, xmlError* error) {
    if (error && error->level == XML_ERR_FATAL) cursorOf(context).fail();
}

xmlSAXHandler saxHandler() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    sax.cdataBlock = onCData;
    sax.comment = onComment;
    sax.processingInstruction = onProcessingInstruction;
    sax.internalSubset = onDocumentType;
    sax.serror = onError;
    return sax;
}

int readInput(void* context, char* buffer, int size) {
    return readMended(*static_cast<MendedInput*>(context), buffer, size);
}

}  // namespace

SaxCursor::SaxCursor() {
    element.type = XML_ELEMENT_NODE;
    text_node.type = XML_TEXT_NODE;
    other_node.type = XML_ELEMENT_NODE;
}

void SaxCursor::fail() {
    failed = true;
    xmlStopParser(parser);
}

void SaxCursor::capture() {
    capture_open = open;
    text.clear();
}

bool SaxCursor::endsCapture(size_t depth) {
    if (capture_open == 0 || capture_open != depth + 1) return false;
    capture_open = 0;
    return true;
}

void SaxCursor::addChild(xmlNode* kind) {
    element.last = kind;
    if (!element.children) element.children = kind;
}

void SaxCursor::startElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    // The tree builder refuses elements nested deeper than this.
    if (open > xmlParserMaxDepth) return fail();
    if (open > 0) {
        addChild(&other_node);
        first_children.push_back(element.children);
    }
    element.children = element.last = nullptr;
    parser->node = &element;
    text_run = 0;
    const size_t depth = open++;
    if (depth == 0) seen_root = true;
    // A prefix that no namespace declaration binds stays part of the name.
    start(reader, depth, localname, prefix && !uri);
}

void SaxCursor::endElement() {
    const size_t depth = --open;
    end(reader, depth);
    text_run = 0;
    if (depth == 0) {
        parser->node = nullptr;
        return;
    }
    // The element just closed is its parent's last child.
    element.children = first_children.back();
    element.last = &other_node;
    first_children.pop_back();
}

void SaxCursor::characters(const xmlChar* characters, int length) {
    if (open == 0) return;  // nothing belongs to the document outside its root
    const auto size = static_cast<size_t>(length);
    if (text_run > 0 && text_run + size > XML_MAX_TEXT_LENGTH) return fail();
    text_run += size;
    addChild(&text_node);
    if (capture_open != 0 && open == capture_open)
        text.append(reinterpret_cast<const char*>(characters), size);
}

void SaxCursor::cdata(const xmlChar* characters, int length) {
    if (open == 0) return;
    text_run = 0;
    addChild(&other_node);
    if (capture_open != 0 && open == capture_open)
        text.append(reinterpret_cast<const char*>(characters), static_cast<size_t>(length));
}

void SaxCursor::otherChild() {
    if (open == 0) return;
    text_run = 0;
    addChild(&other_node);
}

// The parser pulls the mended bytes as it needs them; handed them in chunks, it would first look
// ahead for the end of every tag and text before parsing it. The mended bytes are UTF-8
// whatever an XML declaration claims: decoding them again as the declared encoding would garble
// names or fail with messages of the library's own, so the declaration is ignored, and no
// converter stands between the bytes and the parser. A UTF-8 byte order mark is skipped.
bool parseMended(SaxCursor& cursor, MendedInput& input, int options) {
    static const xmlSAXHandler sax = saxHandler();
    const XmlParser parser(xmlCreateIOParserCtxt(const_cast<xmlSAXHandler*>(&sax), &cursor,
                                                 readInput, nullptr, &input,
                                                 XML_CHAR_ENCODING_NONE));
    if (!parser) return false;
    xmlCtxtUseOptions(parser.get(), options);
    cursor.parser = parser.get();
    const bool parsed = xmlParseDocument(parser.get()) == 0;
    return parsed && !cursor.failed && !input.failed && parser->wellFormed;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/sax_cursor.h"

namespace tovrik {
namespace {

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
bool runParser(const xmlSAXHandler& sax, void* context, SaxCursor& cursor, MendedInput& input,
               int options) {
    const XmlParser parser(xmlCreateIOParserCtxt(const_cast<xmlSAXHandler*>(&sax), context,
                                                 readInput, nullptr, &input,
                                                 XML_CHAR_ENCODING_NONE));
    if (!parser) return false;
    xmlCtxtUseOptions(parser.get(), options);
    cursor.parser = parser.get();
    const bool parsed = xmlParseDocument(parser.get()) == 0;
    return parsed && !cursor.failed && !input.failed && parser->wellFormed;
}

}  // namespace tovrik

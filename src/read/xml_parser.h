// SPDX-License-Identifier: GPL-3.0-or-later
// The libxml2 parser's owner and the options every reader of outside XML gives it.
#pragma once

#include <libxml/parser.h>

#include <memory>

namespace tovrik {

struct XmlParserFree {
    void operator()(xmlParserCtxt* parser) const {
        // A document the library made for itself, to hold entity declarations, is the caller's.
        if (parser->myDoc) xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};
using XmlParser = std::unique_ptr<xmlParserCtxt, XmlParserFree>;

// How the readers have the library parse a file: no network, no messages of its own, and the
// encoding a declaration names ignored, as the bytes are mended UTF-8 whatever it claims.
inline constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;

}  // namespace tovrik

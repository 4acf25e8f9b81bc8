// SPDX-License-Identifier: GPL-3.0-or-later
// The libxml2 parser's owner and the number rules the readers share.
#pragma once

#include <libxml/parser.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// The leading decimal integer of a text, read as atoi reads it (white space, sign, digits),
// saturated at the type's limits instead of overflowing; 0 when there is none.
int64_t leadingInteger(std::string_view text);
int32_t leadingInt32(std::string_view text);

// The leading decimal number of a text, read as atof reads it in the C locale; 0 when none.
double leadingDouble(std::string_view text);

// A double rounded to the nearest float; beyond the float range it becomes an infinity.
float toFloat(double value);

// A double truncated toward zero into an int64, saturated; NaN gives 0.
int64_t truncateToInt64(double value);

}  // namespace tovrik

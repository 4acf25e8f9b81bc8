// SPDX-License-Identifier: GPL-3.0-or-later
// libxml2 owners, element texts and the number rules the readers share.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tovrik {

struct XmlCharFree {
    void operator()(xmlChar* text) const {
        xmlFree(text);
    }  // xmlFree is a variable, not a function
};
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;

// True when an element node has exactly this (local) name.
bool hasName(const xmlNode* node, const char* name);

// The text of an element's children with entity references replaced; empty for an element
// without text.
std::string elementText(const xmlNode* element);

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

// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/html_text.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "core/text_mend.h"

namespace tovrik {
namespace {

constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"amp", "&"},         {"lt", "<"},         {"gt", ">"},         {"quot", "\""},
    {"apos", "'"},        {"nbsp", " "},       {"ndash", "\u2013"}, {"mdash", "\u2014"},
    {"hellip", "\u2026"}, {"lsquo", "\u2018"}, {"rsquo", "\u2019"}, {"ldquo", "\u201C"},
    {"rdquo", "\u201D"},  {"copy", "\u00A9"},  {"reg", "\u00AE"},   {"deg", "\u00B0"},
    {"eacute", "\u00E9"}, {"uuml", "\u00FC"},  {"ouml", "\u00F6"},  {"auml", "\u00E4"},
};

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its size. For example, 233 (0xE9) lies
// between 0x80 and 0x7FF, so it gives the two bytes 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
    // Zero, values past U+10FFFF and surrogate halves would not make a valid UTF-8 character, so
    // each becomes U+FFFD. As a result no NUL byte is ever appended.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The reference at the start of text ("&amp;", "&#233;", "&#x1F600;"): appended to out and
// its length returned, or 0 when it is none.
size_t decodeReference(std::string_view text, std::string& out) {
    // The ';' must lie within 12 bytes of the '&', so a name has at most 11 characters.
    // "&#x1F600;" has its ';' at 8 and passes; a stray '&' before a distant ';' is left as text.
    const size_t end = text.find(';', 1);
    if (end == std::string_view::npos || end > 12) return 0;
    const std::string_view name = text.substr(1, end - 1);
    // A name of "#" alone ("&#;") skips this branch, matches no entity and gives 0.
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        uint32_t code = 0;
        // The number must fill the whole name. "&#12a;" is refused, and so is a value too large
        // for uint32_t ("&#99999999999;" fails with out of range). A refused reference stays as
        // written.
        const auto [ptr, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || error != std::errc{} || ptr != digits.data() + digits.size())
            return 0;
        appendUtf8(out, code);
        // The length counts the '&' and the ';': "&#233;" gives 6.
        return end + 1;
    }
    for (const auto& [entity, value] : kEntities) {
        if (name == entity) {
            out += value;
            return end + 1;
        }
    }
    return 0;
}

// The six C white-space characters, tested directly so the result does not depend on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// Runs in two passes. The first removes tags and comments, decodes references into decoded and
// turns each tag and white-space byte into a blank. The second mends that text and folds the
// blanks.
std::string htmlToText(std::string_view html) {
    std::string decoded;
    decoded.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            // A comment with no closing "-->" is not skipped; it falls through to the tag test
            // below.
            if (html.substr(i, 4) == "<!--") {
                const size_t close = html.find("-->", i + 4);
                if (close != std::string_view::npos) {
                    i = close + 3;
                    continue;
                }
            }
            const size_t close = html.find('>', i + 1);
            // "a < b" is text: a tag starts with a letter, '/' or '!'.
            const bool tag = close != std::string_view::npos && i + 1 < html.size() &&
                             (std::isalpha(static_cast<unsigned char>(html[i + 1])) ||
                              html[i + 1] == '/' || html[i + 1] == '!');
            if (tag) {
                // A tag becomes one blank, so "a<br>b" reads "a b" rather than "ab".
                decoded += ' ';
                i = close + 1;
                continue;
            }
        } else if (c == '&') {
            // The file's mending makes "&amp;" of an HTML reference inside CDATA ("&nbsp;"
            // is none in XML): such a reference counts as written.
            if (html.substr(i, 5) == "&amp;" && i + 5 < html.size() && html[i + 5] != '&') {
                // Rebuilds "&name;" from at most 12 bytes after "&amp;". For "&amp;nbsp;" the
                // inner "&nbsp;" uses 6, and i advances by 5 + 6 - 1 = 10, just past the whole
                // "&amp;nbsp;".
                const std::string inner = "&" + std::string(html.substr(i + 5, 12));
                if (const size_t used = decodeReference(inner, decoded)) {
                    i += 5 + used - 1;
                    continue;
                }
            }
            // A name not in kEntities gives 0, so the '&' is copied as an ordinary byte below.
            if (const size_t used = decodeReference(html.substr(i), decoded)) {
                i += used;
                continue;
            }
        }
        decoded += isSpace(c) ? ' ' : c;
        ++i;
    }
    // The decoded text may hold controls from a reference ("&#27;"): mended before folding.
    const std::string mended = mendText(decoded);
    std::string text;
    text.reserve(mended.size());
    // A blank is remembered only after some text has been written and is emitted only before the
    // next visible byte. So "  a \n b  " becomes "a b", with both ends trimmed.
    bool space = false;
    for (const char c : mended) {
        if (isSpace(c)) {
            space = !text.empty();
            continue;
        }
        if (space) text += ' ';
        space = false;
        text += c;
    }
    return text;
}

}  // namespace tovrik

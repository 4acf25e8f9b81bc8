// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/html_text.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// Tags and comments are dropped, and paragraph and line breaks become single spaces. Runs of white
// space collapse, and the ends are trimmed. Named and decimal or hexadecimal numeric entities are
// decoded, while unknown or malformed ones stay as written. Code point 0, surrogates, values
// beyond U+10FFFF, control characters such as 27 and invalid UTF-8 bytes all become U+FFFD. A lone
// "<" or ">" and an unclosed tag stay as text.
TEST(HtmlText, TagsEntitiesAndWhiteSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"  <p>Two</p>\n<p>paragraphs</p>  ", "Two paragraphs"},
        {"a<br>b<br/>c", "a b c"},
        {"<a href=\"http://x/?a=1&amp;b=2\">link</a>", "link"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &apos;a&apos;", "<tag> & \"q\" 'a'"},
        {"&#233;&#xE9;&#X263a;", "\u00E9\u00E9\u263A"},
        {"&unknown; &amp &#xZZ; &#;", "&unknown; &amp &#xZZ; &#;"},
        {"&#0; &#xD800; &#x110000;", "\uFFFD \uFFFD \uFFFD"},
        {"&#27;[31m red", "\uFFFD[31m red"},
        {"a < b and c > d", "a < b and c > d"},
        {"x <!-- comment <b> --> y", "x y"},
        {"unclosed <b", "unclosed <b"},
        {"tab\tand\r\nnewline", "tab and newline"},
        {"bad \xff byte", "bad \uFFFD byte"},
        {"", ""},
    };
    // The input is printed with any failing case.
    for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;
}

}  // namespace
}  // namespace tovrik

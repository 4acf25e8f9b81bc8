// SPDX-License-Identifier: GPL-3.0-or-later

#include "rpc/reply.h"

#include <gtest/gtest.h>

#include <string>

#include "rpc/md5.h"

namespace tovrik {
namespace {

// The lengths 55, 56 and 64 sit around the padding boundary. 55 bytes + the 0x80 byte + the 8-byte
// length = 64 fits one block; 56 spills the padding into a second block; 64 fills the first block
// exactly.
TEST(Md5, KnownVectors) {
    // RFC 1321's test suite, and lengths around the padding's block boundary.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(md5Hex(input), digest) << input.size();
}

TEST(Request, FramedWithItsEndByteAndEscaped) {
    const std::string request = frameRequest("<auth1/>");
    // The request is framed the same way a reply is: the envelope, a newline, then 0x03. escapeXml
    // turns &, < and > into their entities.
    EXPECT_EQ(request, "<boinc_gui_rpc_request>\n<auth1/>\n</boinc_gui_rpc_request>\n\x03");
    EXPECT_EQ(escapeXml("a&b<c>d"), "a&amp;b&lt;c&gt;d");
}

TEST(ReplyEnd, OnlyAfterTheClosedEnvelope) {
    const std::string whole = "<boinc_gui_rpc_reply>\n<success/>\n</boinc_gui_rpc_reply>\n\x03";
    // replyEnd returns the offset just past the closing 0x03, or 0 while the reply is not yet
    // complete.
    EXPECT_EQ(replyEnd(whole, 0), whole.size());
    // A raw 0x03 in the body, or the envelope closed without its 0x03, ends nothing.
    EXPECT_EQ(replyEnd("<boinc_gui_rpc_reply>\n<m>\x03</m>", 0), 0u);
    EXPECT_EQ(replyEnd(whole.substr(0, whole.size() - 1), 0), 0u);
    // The closing tag followed straight by 0x03, with no newline between them, is not taken as an
    // end either.
    EXPECT_EQ(replyEnd("<boinc_gui_rpc_reply>\n</boinc_gui_rpc_reply>\x03", 0), 0u);
    // The end found when it straddles two reads.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        ASSERT_EQ(replyEnd(whole.substr(0, cut), 0), 0u);
        EXPECT_EQ(replyEnd(whole, cut), whole.size()) << cut;
    }
}

// " 2 " is trimmed to "2". The raw 0x03 and the ESC byte each become U+FFFD, which is the bytes EF
// BF BD. &amp;, &lt; and &gt; are decoded. A child that is missing gives "".
TEST(ParseReply, ReadsTheTreeWithMendedTrimmedTexts) {
    const auto reply = parseReply(
        "<boinc_gui_rpc_reply>\n<cc_status>\n  <task_mode> 2 </task_mode>\n"
        "<msg>a\x03"
        "b &amp; &lt;c&gt; \x1b[31m</msg>\n</cc_status>\n"
        "</boinc_gui_rpc_reply>\n\x03");
    ASSERT_TRUE(reply);
    const RpcElement* status = childOf(*reply, "cc_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(childText(*status, "task_mode"), "2");
    EXPECT_EQ(childText(*status, "msg"),
              "a\xEF\xBF\xBD"
              "b & <c> \xEF\xBF\xBD[31m");
    EXPECT_EQ(childText(*status, "missing"), "");
}

// An empty text, a reply cut short, the wrong root, a DOCTYPE declaring an entity, and mismatched
// tags must all fail to parse.
TEST(ParseReply, RefusesWhatIsNoSafeReply) {
    const char* const refused[] = {
        "",
        "<boinc_gui_rpc_reply>\n<success/>\n",  // cut short
        "<other>\n<success/>\n</other>\n",      // not the envelope
        "<!DOCTYPE r [<!ENTITY e \"x\">]><boinc_gui_rpc_reply>&e;</boinc_gui_rpc_reply>\n",
        "<boinc_gui_rpc_reply><a></b></boinc_gui_rpc_reply>\n",
    };
    for (const char* text : refused) EXPECT_FALSE(parseReply(text)) << text;
    // An entity the reply does not declare stays text; it never expands.
    const auto undeclared = parseReply("<boinc_gui_rpc_reply><e>&e;</e></boinc_gui_rpc_reply>\n");
    ASSERT_TRUE(undeclared);
    EXPECT_EQ(childText(*undeclared, "e"), "&e;");
    // Nesting past the bound.
    std::string deep = "<boinc_gui_rpc_reply>";
    // 100 nested <d> levels lie past the parser's depth bound, so the whole reply is refused.
    for (int i = 0; i < 100; ++i) deep += "<d>";
    for (int i = 0; i < 100; ++i) deep += "</d>";
    EXPECT_FALSE(parseReply(deep + "</boinc_gui_rpc_reply>\n"));
}

// Only <error> carries error text. A nonce or an empty body is neither success nor error, so it is
// kOther.
TEST(Outcome, EachKindOfReply) {
    const struct {
        const char* body;
        ReplyKind kind;
        const char* error;
    } cases[] = {
        {"<success/>", ReplyKind::kSuccess, ""},
        {"<error>no such result</error>", ReplyKind::kError, "no such result"},
        {"<unauthorized/>", ReplyKind::kUnauthorized, ""},
        {"<nonce>1.5</nonce>", ReplyKind::kOther, ""},
        {"", ReplyKind::kOther, ""},
    };
    for (const auto& c : cases) {
        const auto reply = parseReply(std::string("<boinc_gui_rpc_reply>\n") + c.body +
                                      "\n</boinc_gui_rpc_reply>\n\x03");
        ASSERT_TRUE(reply) << c.body;
        const ReplyOutcome outcome = outcomeOf(*reply);
        EXPECT_EQ(outcome.kind, c.kind) << c.body;
        EXPECT_EQ(outcome.error, c.error) << c.body;
    }
}

}  // namespace
}  // namespace tovrik

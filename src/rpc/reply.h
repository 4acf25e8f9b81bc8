// SPDX-License-Identifier: GPL-3.0-or-later
// The client's GUI RPC messages: a request as sent, and a reply as read back into a small
// tree. A reply is outside input: its bytes are mended as the state file's are, read without
// entities, document types or network, and bounded in size and depth.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrik {

// The byte that ends every request and every reply.
inline constexpr char kRpcEnd = '\x03';
// What ends a whole reply: the envelope's close, its newline and 0x03. A 0x03 anywhere else
// (the client's debug log can put raw ones in a body) does not end it.
inline constexpr std::string_view kReplyEnd = "</boinc_gui_rpc_reply>\n\x03";

// The request that carries body (one element, already escaped), framed and ended.
std::string frameRequest(std::string_view body);

// text with "&", "<" and ">" escaped, as values inside a request need.
std::string escapeXml(std::string_view text);

// Where the whole reply ends in what was read so far: the size of the reply, 0x03 included,
// or 0 while it is not complete. searched_from: bytes already searched by an earlier call.
size_t replyEnd(std::string_view received, size_t searched_from);

// An element of a reply: its name, its own text (mended for showing, trimmed) and children.
struct RpcElement {
    std::string name;
    std::string text;
    std::vector<RpcElement> children;
};

// The first child named name, or null.
const RpcElement* childOf(const RpcElement& element, std::string_view name);
// The text of the first child named name; empty when there is none.
std::string childText(const RpcElement& element, std::string_view name);

// The whole reply (as replyEnd delimits it, with or without its 0x03) read into the
// "boinc_gui_rpc_reply" element, or empty when it is not such a well-formed document.
std::optional<RpcElement> parseReply(std::string_view reply);

// What a reply to an operation says.
enum class ReplyKind { kSuccess, kError, kUnauthorized, kOther };
struct ReplyOutcome {
    ReplyKind kind = ReplyKind::kOther;
    std::string error;  // the client's own text of an error (mended)
};
ReplyOutcome outcomeOf(const RpcElement& reply);

}  // namespace tovrik

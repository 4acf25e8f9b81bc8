// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as what a client sends back to a request: the search for the reply's end,
// fed in two reads as the connection may get them, and the reading of the reply it delimits.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text_mend.h"
#include "rpc/reply.h"
#include "scratch_dir.h"

namespace {

// Every text of a reply is mended already: mending it again changes nothing.
void checkTexts(const tovrik::RpcElement& element, int depth) {
    if (tovrik::mendText(element.text) != element.text) abort();
    if (depth > 64) abort();  // the reader's own bound is far below
    for (const tovrik::RpcElement& child : element.children) checkTexts(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    fuzz::failOnLibraryMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The end found in one read must be the end found across two.
    const size_t whole = tovrik::replyEnd(bytes, 0);
    const size_t cut = size == 0 ? 0 : data[0] % size;
    const size_t first = tovrik::replyEnd(bytes.substr(0, cut), 0);
    const size_t split = first != 0 ? first : tovrik::replyEnd(bytes, cut);
    if (split != whole) abort();
    const auto reply = tovrik::parseReply(whole != 0 ? bytes.substr(0, whole) : bytes);
    if (reply) {
        if (reply->name != "boinc_gui_rpc_reply") abort();
        checkTexts(*reply, 0);
        tovrik::outcomeOf(*reply);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What every streaming (SAX2) reader of a client's XML file shares: where the parser stands,
// the text of the element being read, the limits a tree builder would enforce, and the
// refusal of document types. A reader defines
//   void startElement(size_t depth, const xmlChar* localname, bool unbound_prefix);
//   void endElement(size_t depth);
// and attaches itself to a cursor, which calls them as elements open and close, the root at
// depth 0, and hands them the text of the element they capture.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {

struct SaxCursor {
    xmlParserCtxt* parser = nullptr;
    size_t open = 0;  // elements open; the innermost one's depth below the root is open - 1
    bool seen_root = false;
    bool failed = false;  // refused or beyond a limit, whatever the parser says

    // The text directly inside the element being captured, while capture_open is its open count.
    size_t capture_open = 0;
    std::string text;

    // The parser drops white space between elements (the client's indentation) the way it
    // would when it builds a tree: whether a run of blanks is dropped depends on whether the
    // innermost element's first and last children are text. These stand-in nodes tell it.
    xmlNode element{};
    xmlNode text_node{};
    xmlNode other_node{};
    std::vector<xmlNode*> first_children;  // of each enclosing element
    // Length of the text the innermost element ends with. A text node longer than the
    // library's limit is refused, as the tree builder refuses it.
    size_t text_run = 0;

    // The reader, and how the cursor calls it.
    void* reader = nullptr;
    void (*start)(void* reader, size_t depth, const xmlChar* localname,
                  bool unbound_prefix) = nullptr;
    void (*end)(void* reader, size_t depth) = nullptr;

    SaxCursor();
    template <class Reader>
    void attach(Reader& to) {
        reader = &to;
        start = [](void* r, size_t depth, const xmlChar* localname, bool unbound_prefix) {
            static_cast<Reader*>(r)->startElement(depth, localname, unbound_prefix);
        };
        end = [](void* r, size_t depth) { static_cast<Reader*>(r)->endElement(depth); };
    }

    void fail();
    // Captures the text directly inside the element that has just opened.
    void capture();
    // True once, when the element closing at depth is the one being captured.
    bool endsCapture(size_t depth);

    // What the parser reports, in the order it reports it.
    void startElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    void endElement();
    void characters(const xmlChar* characters, int length);
    void cdata(const xmlChar* characters, int length);
    // A comment or processing instruction: a child of its element that is not text.
    void otherChild();

  private:
    void addChild(xmlNode* kind);
};

// A table from element names to a reader's own names. The parser keeps one copy of each
// element name in its dictionary and hands out that copy, so a name is known by its address
// once it has been compared the first time. The names are not put into the dictionary
// beforehand: that would change how the library hashes every name.
template <class Name, size_t N>
class NameTable {
  public:
    using Names = std::pair<const char*, Name>[N];
    explicit NameTable(const Names& names) : names_(names), slots_(256) {}

    Name find(const xmlChar* key) {
        size_t i = slot(key);
        for (; slots_[i].key; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == key) return slots_[i].name;
        const Name name = compare(key);
        slots_[i] = {key, name};
        if (2 * ++used_ > slots_.size()) grow();
        return name;
    }

  private:
    struct Slot {
        const xmlChar* key = nullptr;
        Name name{};
    };

    Name compare(const xmlChar* key) const {
        for (const auto& [text, name] : names_)
            if (std::strcmp(reinterpret_cast<const char*>(key), text) == 0) return name;
        return Name{};
    }

    size_t slot(const xmlChar* key) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15u) >> 32) &
               (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, {});
        for (const Slot& entry : old) {
            if (!entry.key) continue;
            size_t i = slot(entry.key);
            while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = entry;
        }
    }

    const Names& names_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Parses a whole document from the mended input, calling the cursor's reader as elements open
// and close; the parser pulls the bytes as it needs them. True when the document was
// well-formed and nothing refused it.
bool parseMended(SaxCursor& cursor, MendedInput& input, int options);

}  // namespace tovrik

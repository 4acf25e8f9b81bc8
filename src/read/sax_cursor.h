// SPDX-License-Identifier: GPL-3.0-or-later
// What every streaming (SAX2) reader of a client's XML file shares: where the parser stands,
// the text of the element being read, the limits a tree builder would enforce, and the
// refusal of document types. A reader holds a SaxCursor named cursor and defines
//   void startElement(size_t depth, const xmlChar* localname, bool unbound_prefix);
//   void endElement(size_t depth);
// which parseMended calls as elements open and close, the root at depth 0. The calls are
// made from templates, so that a reader's handlers are compiled into the parser's callbacks.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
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

    SaxCursor();

    void fail();
    // Captures the text directly inside the element that has just opened.
    void capture() {
        capture_open = open;
        text.clear();
    }
    // True once, when the element closing at depth is the one being captured.
    bool endsCapture(size_t depth) {
        if (capture_open == 0 || capture_open != depth + 1) return false;
        capture_open = 0;
        return true;
    }

    // What the parser reports, in the order it reports it. An element opens: false when it is
    // nested deeper than a tree builder allows (the reading has failed), else its depth.
    bool enter(size_t& depth) {
        // The tree builder refuses elements nested deeper than this.
        if (open > xmlParserMaxDepth) {
            fail();
            return false;
        }
        if (open > 0) {
            addChild(&other_node);
            first_children.push_back(element.children);
        }
        element.children = element.last = nullptr;
        parser->node = &element;
        text_run = 0;
        depth = open++;
        if (depth == 0) seen_root = true;
        return true;
    }
    // The element at depth has closed, and its reader has seen it close.
    void left(size_t depth) {
        text_run = 0;
        if (depth == 0) {
            parser->node = nullptr;
            return;
        }
        // The element just closed is its parent's last child.
        element.children = first_children.back();
        element.last = &other_node;
        first_children.pop_back();
    }
    void characters(const xmlChar* characters, int length);
    void cdata(const xmlChar* characters, int length);
    // A comment or processing instruction: a child of its element that is not text.
    void otherChild();

  private:
    void addChild(xmlNode* kind) {
        element.last = kind;
        if (!element.children) element.children = kind;
    }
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

// Runs the parser over the mended input with the callbacks of sax, context being the reader.
bool runParser(const xmlSAXHandler& sax, void* context, SaxCursor& cursor, MendedInput& input,
               int options);

template <class Reader>
SaxCursor& cursorOf(void* context) {
    return static_cast<Reader*>(context)->cursor;
}

// Parses a whole document from the mended input for reader; the parser pulls the bytes as it
// needs them. True when the document was well-formed and nothing refused it.
template <class Reader>
bool parseMended(Reader& reader, MendedInput& input, int options) {
    static const xmlSAXHandler sax = [] {
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = [](void* context, const xmlChar* localname, const xmlChar* prefix,
                                    const xmlChar* uri, int, const xmlChar**, int, int,
                                    const xmlChar**) {
            Reader& reading = *static_cast<Reader*>(context);
            size_t depth = 0;
            // A prefix that no namespace declaration binds stays part of the name.
            if (reading.cursor.enter(depth)) reading.startElement(depth, localname, prefix && !uri);
        };
        handler.endElementNs = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
            Reader& reading = *static_cast<Reader*>(context);
            const size_t depth = --reading.cursor.open;
            reading.endElement(depth);
            reading.cursor.left(depth);
        };
        handler.characters = [](void* context, const xmlChar* characters, int length) {
            cursorOf<Reader>(context).characters(characters, length);
        };
        handler.cdataBlock = [](void* context, const xmlChar* characters, int length) {
            cursorOf<Reader>(context).cdata(characters, length);
        };
        handler.comment = [](void* context, const xmlChar*) {
            cursorOf<Reader>(context).otherChild();
        };
        handler.processingInstruction = [](void* context, const xmlChar*, const xmlChar*) {
            cursorOf<Reader>(context).otherChild();
        };
        // The client writes no document type; one could declare entities that expand without
        // bound or load outside files, so a file with one is refused before they are read.
        handler.internalSubset = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
            cursorOf<Reader>(context).fail();
        };
        // The library says nothing of its own: the run's own message tells of a failed
        // reading. A fatal error ends the reading there; after one the library would only go
        // on looking for more.
        handler.serror = [](void* context, xmlError* error) {
            if (error && error->level == XML_ERR_FATAL) cursorOf<Reader>(context).fail();
        };
        return handler;
    }();
    return runParser(sax, &reader, reader.cursor, input, options);
}

}  // namespace tovrik

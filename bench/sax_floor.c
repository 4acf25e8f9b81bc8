// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for reading a state file with libxml2: its SAX2 parser with empty callbacks.
//
//   sax_floor FILE          push: the file read in 64 KiB chunks, each handed to xmlParseChunk
//   sax_floor --pull FILE   pull: the parser takes the file through a read callback, as tovrik
//                           reads it
//
// Exit status 0 when FILE is well-formed, 1 when it is not, 2 on a read error. It does nothing
// with what the parser reports: what tovrik takes beyond this is its own work.
#include <fcntl.h>
#include <libxml/parser.h>
#include <string.h>
#include <unistd.h>

static void startElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                         const xmlChar* uri, int namespaces_count, const xmlChar** namespaces,
                         int attributes_count, int defaulted, const xmlChar** attributes) {
    (void)context, (void)localname, (void)prefix, (void)uri, (void)namespaces_count;
    (void)namespaces, (void)attributes_count, (void)defaulted, (void)attributes;
}

static void endElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                       const xmlChar* uri) {
    (void)context, (void)localname, (void)prefix, (void)uri;
}

static void characters(void* context, const xmlChar* text, int length) {
    (void)context, (void)text, (void)length;
}

static void ignoreError(void* context, xmlErrorPtr error) {
    (void)context, (void)error;
}

static int readFile(void* context, char* buffer, int length) {
    return (int)read(*(int*)context, buffer, (size_t)length);
}

int main(int argc, char** argv) {
    const int pull = argc == 3 && strcmp(argv[1], "--pull") == 0;
    if (argc != 2 && !pull) return 2;
    const char* path = argv[argc - 1];
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 2;
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = startElement;
    sax.endElementNs = endElement;
    sax.characters = characters;
    sax.serror = ignoreError;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    int status = 0;
    if (pull) {
        xmlParserCtxtPtr parser =
            xmlCreateIOParserCtxt(&sax, NULL, readFile, NULL, &fd, XML_CHAR_ENCODING_NONE);
        if (!parser) return 2;
        xmlCtxtUseOptions(parser, options);
        if (xmlParseDocument(parser) != 0 || !parser->wellFormed) status = 1;
        xmlFreeParserCtxt(parser);
        close(fd);
        return status;
    }
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, NULL, NULL, 0, path);
    if (!parser) return 2;
    xmlCtxtUseOptions(parser, options);
    static char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) return 2;
        if (xmlParseChunk(parser, chunk, (int)got, got == 0) != 0) status = 1;
        if (got == 0 || status != 0) break;
    }
    if (!parser->wellFormed) status = 1;
    xmlFreeParserCtxt(parser);
    close(fd);
    return status;
}

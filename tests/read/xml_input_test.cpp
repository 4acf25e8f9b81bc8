// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/xml_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "read/files.h"
#include "test_support.h"

namespace tovrik {
namespace {

using testing::TempDir;

// Runs the sanitizer over the whole text with at_end set, so nothing may be held back: it must
// report every byte as used and return the mended text.
std::string sanitized(const std::string& bytes) {
    std::string out;
    EXPECT_EQ(sanitizeXmlBytes(bytes.data(), bytes.size(), true, out), bytes.size());
    return out;
}

// The cases show the rule: an "&" that starts no known entity or valid character reference becomes
// "&amp;" (a bare "&#0;", a surrogate or an over-long number too). Bytes that are no UTF-8, and
// U+FFFE, become one U+FFFD per byte, so the overlong "\xC0\xAF" gives two and the surrogate
// "\xED\xA0\x80" three. Controls other than tab, CR and LF become one U+FFFD each.
TEST(Sanitize, MendsOnlyWhatTheParserWouldRefuse) {
    const std::pair<std::string, std::string> cases[] = {
        {"<a>plain &amp; &lt;&gt;&quot;&apos; &#65; &#x41;</a>",
         "<a>plain &amp; &lt;&gt;&quot;&apos; &#65; &#x41;</a>"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"&nbsp; &#; &#x; &#0; &#xD800; &#99999999999;",
         "&amp;nbsp; &amp;#; &amp;#x; &amp;#0; &amp;#xD800; &amp;#99999999999;"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},  // Latin-1
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC0\xAF \xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b\x1b\tc\r\n", 8),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\tc\r\n"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE is no XML character
        {"end &", "end &amp;"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(sanitized(input), output) << input;
}

// C1 and bidirectional controls, written as bytes or as references, each become one U+FFFD;
// their neighbours stay.
TEST(Sanitize, TerminalControlsBecomeOneReplacementEach) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Mended ranges are U+0080 to U+009F, U+202A to U+202E and U+2066 to U+2069, as raw UTF-8 or
    // as decimal or hex references with leading zeros. U+007F, U+00A0, U+2029, U+202F, U+2065 and
    // U+206A stay. A reference lacking its ";" is escaped as plain text.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xC2\x9B"
         "31mb",
         "a" + r + "31mb"},  // U+009B, the 8-bit CSI
        {"\xC2\x80|\xC2\x9F|\xC2\xA0|\x7F", r + "|" + r + "|\xC2\xA0|\x7F"},  // C1 ends
        {"\xE2\x80\xAA|\xE2\x80\xAE|\xE2\x81\xA6|\xE2\x81\xA9", r + "|" + r + "|" + r + "|" + r},
        {"\xE2\x80\xA9|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA",  // just outside
         "\xE2\x80\xA9|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA"},
        {"&#155;|&#x9b;|&#x0080;|&#x202E;|&#8294;|&#x2069;",
         r + "|" + r + "|" + r + "|" + r + "|" + r + "|" + r},
        {"&#127;|&#160;|&#x202F;|&#x2065;", "&#127;|&#160;|&#x202F;|&#x2065;"},
        {"\xC2\x9B&#x9B", r + "&amp;#x9B"},  // no reference without its ";"
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(sanitized(input), output) << input;
}

// A sequence or reference cut by a read waits for its rest, and is mended once when whole.
TEST(Sanitize, WaitsForTheRestOfASequenceSplitByARead) {
    // Each case also holds an escape or reference that must come through either unchanged or as a
    // single U+FFFD, never escaped early or mended twice.
    const std::pair<std::string, std::string> cases[] = {
        {"x &amp; y", "x &amp; y"},
        {"x \xE2\x82\xAC y", "x \xE2\x82\xAC y"},
        {"x &#x1F600; y", "x &#x1F600; y"},
        {"x \xE2\x80\xAE y", "x \xEF\xBF\xBD y"},  // terminal controls are mended
        {"x &#x202E; y", "x \xEF\xBF\xBD y"},
    };
    for (const auto& [whole, expected] : cases) {
        // Every split point is tried, so each case is cut inside each escape or multibyte sequence
        // at least once.
        for (size_t split = 1; split < whole.size(); ++split) {
            std::string out;
            const std::string first = whole.substr(0, split);
            // With at_end false the call may stop short of a cut sequence. The bytes past "used"
            // are carried into the next call, as a reader carries them into its next buffer.
            const size_t used = sanitizeXmlBytes(first.data(), first.size(), false, out);
            const std::string rest = first.substr(used) + whole.substr(split);
            EXPECT_EQ(sanitizeXmlBytes(rest.data(), rest.size(), true, out), rest.size());
            // The two calls together must give what one call over the whole text gives, whatever
            // the split.
            EXPECT_EQ(out, expected) << whole << " split at " << split;
        }
    }
}

// passableLength counts the leading bytes that need no change. In the second case 100 + 3 + 6
// ("&lt;") + 2 + 100 = 209 bytes all pass. A cut sequence stops the count whether at_end is set or
// not, as the two "&am" cases show.
TEST(Sanitize, PassableLengthStopsAtTheFirstByteToMend) {
    const std::string plain(100, 'x');
    const std::tuple<std::string, bool, size_t> cases[] = {
        {plain, false, 100},
        {plain + "\t\n\r&lt;\xC3\xA9" + plain, false, 209},
        {plain.substr(0, 70) + "\x01" + plain, true, 70},
        {plain.substr(0, 33) + "&" + plain, true, 33},
        {plain.substr(0, 64) + "\xFF", true, 64},
        {plain.substr(0, 5) + "\xE2\x82", false, 5},  // the rest may follow
        {plain.substr(0, 5) + "&am", false, 5},
        {plain.substr(0, 5) + "&am", true, 5},
        {plain.substr(0, 7) + "\xC2\x9B" + plain, true, 7},  // terminal controls are mended
        {plain.substr(0, 7) + "&#x202E;" + plain, true, 7},
    };
    for (const auto& [bytes, at_end, length] : cases)
        EXPECT_EQ(passableLength(bytes.data(), bytes.size(), at_end), length) << bytes;
}

// What the parser is handed, chunk by chunk, for a file's bytes.
std::vector<std::pair<std::string, bool>> fed(const TempDir& dir, const std::string& bytes) {
    // Reads the file through nextMended until it flags the last chunk. Each chunk's view is copied
    // into the vector before the next call.
    Fd file(openRegularFile(dir.write("f.xml", bytes)));
    MendedInput input(file.fd);
    std::vector<std::pair<std::string, bool>> chunks;
    for (bool last = false; !last;) {
        std::string_view chunk;
        EXPECT_TRUE(nextMended(input, chunk, last));
        chunks.emplace_back(chunk, last);
    }
    return chunks;
}

TEST(Sanitize, FeedHandsOnEveryByteMendedOnce) {
    TempDir dir;
    // Flaws and sequences at and around the end of the first read of 64 KiB.
    for (const std::string tail :
         {"\xE2\x82\xAC", "&amp;", "\xFF", "&x", "\x01", "\xE2\x80\xAE", "&#x202E;"}) {
        // Start runs from 12 bytes before 64 KiB to one past it, so each tail falls before, across
        // and just after the end of the first read.
        for (size_t start = (1 << 16) - 12; start <= (1 << 16) + 1; ++start) {
            const std::string bytes = std::string(start, 'a') + tail + std::string(70000, 'b');
            std::string whole, expected;
            // One call over all the bytes gives the expected text. The chunks, joined, must match
            // it, with only the final chunk flagged as last.
            sanitizeXmlBytes(bytes.data(), bytes.size(), true, expected);
            const auto chunks = fed(dir, bytes);
            for (size_t i = 0; i < chunks.size(); ++i) {
                whole += chunks[i].first;
                EXPECT_EQ(chunks[i].second, i + 1 == chunks.size());
            }
            EXPECT_EQ(whole, expected) << start;
        }
    }
    // A file with nothing to mend goes on in the pieces it was read in.
    const auto chunks = fed(dir, std::string(150000, 'c'));
    // 150000 bytes come as 65536 + 65536 + 18928, then an empty chunk that carries the last flag:
    // four in all.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].first.size(), 1u << 16);
    EXPECT_EQ(chunks[3], std::make_pair(std::string(), true));
    // An empty file's first chunk is already the last.
    EXPECT_TRUE(fed(dir, "").front().second);
}

TEST(Sanitize, ReadCallbackTakesTheMendedBytesInAnySizes) {
    TempDir dir;
    const std::string bytes =
        std::string((1 << 16) - 2, 'a') + "\xE2\x82\xAC&x\x01" + std::string(70000, 'b') + "\xFF";
    std::string expected;
    sanitizeXmlBytes(bytes.data(), bytes.size(), true, expected);
    // Buffer sizes range from one byte (smaller than any multibyte sequence) to twice the 64 KiB
    // read.
    for (const int size : {1, 7, 4000, 1 << 17}) {
        Fd file(openRegularFile(dir.write("f.xml", bytes)));
        MendedInput input(file.fd);
        std::string taken;
        std::vector<char> buffer(static_cast<size_t>(size));
        int got = 0;
        while ((got = readMended(input, buffer.data(), size)) > 0) taken.append(buffer.data(), got);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(readMended(input, buffer.data(), size), 0);  // and stays at the end
        EXPECT_FALSE(input.failed);
        EXPECT_EQ(taken, expected) << size;
    }
    // A directory opens, but reading it fails, so readMended gives -1 and sets failed.
    Fd directory(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    MendedInput unreadable(directory.fd);
    char byte = 0;
    EXPECT_EQ(readMended(unreadable, &byte, 1), -1);
    EXPECT_TRUE(unreadable.failed);
}

// The order shown is client_state.xml if whole, else client_state_next.xml, else
// client_state_prev.xml. With none of them present the main path is still returned.
TEST(StateFileChoice, WholeFilesAreTakenInTheClientsOrder) {
    TempDir dir;
    const std::string whole = "<client_state>\n</client_state>\n";
    EXPECT_EQ(chooseStateFile(buildPaths(dir.path())),
              dir.path() + "/client_state.xml");  // none at all
    dir.write("client_state_prev.xml", whole);
    EXPECT_EQ(chooseStateFile(buildPaths(dir.path())), dir.path() + "/client_state_prev.xml");
    dir.write("client_state_next.xml", whole);
    EXPECT_EQ(chooseStateFile(buildPaths(dir.path())), dir.path() + "/client_state_next.xml");
    // A half-written main file is passed over for the next one.
    dir.write("client_state.xml", "<client_state>\n<workunit>");  // half written
    EXPECT_EQ(chooseStateFile(buildPaths(dir.path())), dir.path() + "/client_state_next.xml");
    dir.write("client_state.xml", whole);
    EXPECT_EQ(chooseStateFile(buildPaths(dir.path())), dir.path() + "/client_state.xml");
}

// Whole means the content, apart from surrounding whitespace, opens with exactly "<client_state>"
// and closes with "</client_state>". Anything between is not read, so the 100000 spaces pass.
TEST(StateFileChoice, WholeMeansOpenedAndClosed) {
    TempDir dir;
    const std::pair<std::string, bool> cases[] = {
        {"<client_state>\n</client_state>\n", true},
        {"  <client_state>" + std::string(100000, ' ') + "</client_state>  \n\n", true},
        {"<client_state>\n</client_state", false},
        {"<client_statex>\n</client_state>", false},
        {"<other>\n</client_state>", false},
        {"", false},
    };
    for (const auto& [content, whole] : cases)
        EXPECT_EQ(isWholeStateFile(dir.write("f.xml", content)), whole) << content.substr(0, 40);
    // A path that is not a readable file is never whole.
    EXPECT_FALSE(isWholeStateFile(dir.path()));  // a directory
}

}  // namespace
}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The client's preference parser, followed step by step: a file is a run of tags and texts;
// a value is a start tag, a text and the matching end tag, and anything else is skipped up to
// the end tag of the element it opened. Its quirks are kept, as they decide what a broken file
// gives: a tag that loses its ">" swallows the next one, a misspelled end tag skips the rest.

#include "read/prefs.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "read/files.h"

namespace tovrik {
namespace {

enum class Token { kEof, kTag, kText };

// The client's buffers: a tag or value longer than these is cut.
constexpr size_t kTagLength = 256;
constexpr size_t kTextLength = 256;
// Elements nested deeper than this are a damaged file: skipping them stops there.
constexpr int kMostNesting = 200;

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string stripped(std::string text) {
    size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // The next tag or text, stripped of white space; comments are passed over.
    Token get(std::string& out, std::string* attrs = nullptr) {
        for (;;) {
            while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
            if (at_ >= text_.size()) return Token::kEof;
            if (text_[at_] != '<') {
                const size_t end = text_.find('<', at_);
                if (end == std::string_view::npos) return Token::kEof;  // text up to the end
                out =
                    stripped(std::string(text_.substr(at_, std::min(end - at_, kTextLength - 1))));
                at_ = end;
                return Token::kText;
            }
            ++at_;
            const Token token = scanTag(out, attrs);
            if (token != Token::kTag || !comment_) return token;
        }
    }

  private:
    // After a "<": up to the next ">". The tag is what comes before the first blank, with any
    // "/" wherever it stands; the rest is attributes.
    Token scanTag(std::string& out, std::string* attrs) {
        out.clear();
        if (attrs) attrs->clear();
        comment_ = false;
        bool blank = false;
        for (size_t i = 0;; ++i) {
            if (at_ >= text_.size()) return Token::kEof;
            const char c = text_[at_++];
            if (c == '>') {
                out = stripped(out);
                return Token::kTag;
            }
            if (isSpace(c)) {
                if (blank && attrs) *attrs += c;
                blank = true;
            } else if (c == '/' || !blank) {
                if (out.size() < kTagLength - 1) out += c;
            } else if (attrs) {
                *attrs += c;
            }
            if (i == 2 && out.rfind("!--", 0) == 0) return skipComment();
            if (i == 7 && out.rfind("![CDATA[", 0) == 0) return cdata(out);
        }
    }

    Token skipComment() {
        const size_t end = text_.find("-->", at_);
        if (end == std::string_view::npos) return Token::kEof;
        at_ = end + 3;
        comment_ = true;
        return Token::kTag;
    }

    Token cdata(std::string& out) {
        const size_t end = text_.find("]]>", at_);
        if (end == std::string_view::npos) return Token::kEof;
        out = stripped(std::string(text_.substr(at_, std::min(end - at_, kTextLength - 1))));
        at_ = end + 3;
        return Token::kText;
    }

    std::string_view text_;
    size_t at_ = 0;
    bool comment_ = false;
};

// One pass of the client's loop over the preferences.
class PrefsParser {
  public:
    PrefsParser(Scanner scan, std::string_view venue) : scan_(scan), venue_(venue) {}

    // Reads up to the root's end; returns whether it was reached.
    bool run(PrefsFile& file) {
        std::string attrs;
        bool in_venue = false;
        bool in_right_venue = false;
        for (;;) {
            const Token token = scan_.get(tag_, &attrs);
            if (token == Token::kEof) return false;
            if (token != Token::kTag) {
                file.irregular = true;  // text outside any value
                continue;
            }
            if (tag_ == "global_preferences") continue;
            if (tag_ == "/global_preferences") return true;
            if (tag_ == "source_project") {
                if (!parseText(file.source_project)) skip(file);
                continue;
            }
            // Inside a venue only the host's own counts; a later top-level value does not
            // override the venue found.
            if (in_venue) {
                if (tag_ == "/venue") {
                    in_venue = false;
                    continue;
                }
                if (!in_right_venue) continue;
            } else if (tag_.find("venue") != std::string::npos) {
                in_venue = true;
                in_right_venue = venueName(attrs) == venue_;
                if (in_right_venue) {
                    file.prefs = DiskPrefs{};  // the venue starts from the defaults
                    file.found_venue = true;
                }
                continue;
            } else if (file.found_venue) {
                continue;
            }
            double* value = tag_ == "disk_max_used_gb"    ? &file.prefs.max_used_gb
                            : tag_ == "disk_max_used_pct" ? &file.prefs.max_used_pct
                            : tag_ == "disk_min_free_gb"  ? &file.prefs.min_free_gb
                                                          : nullptr;
            if (value && parseNumber(*value)) continue;
            skip(file);
        }
    }

  private:
    static std::string venueName(const std::string& attrs) {
        const size_t at = attrs.find("name=");
        if (at == std::string::npos || at + 5 >= attrs.size()) return "";
        const char quote = attrs[at + 5];
        const size_t begin = at + 6;
        const size_t end = attrs.find(quote, begin);
        return end == std::string::npos ? "" : attrs.substr(begin, end - begin);
    }

    // <tag>number</tag>, or <tag></tag> for 0; the whole text must be the number.
    bool parseNumber(double& value) {
        const std::string end_tag = "/" + tag_;
        std::string text;
        const Token token = scan_.get(text);
        if (token == Token::kEof) return false;
        if (token == Token::kTag) {
            if (text != end_tag) return false;
            value = 0;
            return true;
        }
        errno = 0;
        char* end = nullptr;
        const double read = std::strtod(text.c_str(), &end);
        if (errno != 0 || end != text.c_str() + text.size()) return false;
        std::string closing;
        if (scan_.get(closing) != Token::kTag || closing != end_tag) return false;
        value = read;
        return true;
    }

    bool parseText(std::string& value) {
        const std::string end_tag = "/" + tag_;
        std::string text;
        const Token token = scan_.get(text);
        if (token == Token::kEof) return false;
        if (token == Token::kTag) {
            if (text != end_tag) return false;
            value.clear();
            return true;
        }
        std::string closing;
        if (scan_.get(closing) != Token::kTag || closing != end_tag) return false;
        value = text;
        return true;
    }

    // Skips an element the loop does not take, up to its end tag and through the elements
    // inside it. A tag with a "/" (an end tag, or <tag/>) has nothing to skip.
    void skip(PrefsFile& file) { skipFrom(tag_, file, 0); }

    void skipFrom(const std::string& start, PrefsFile& file, int depth) {
        if (start.find('/') != std::string::npos) {
            if (start.front() == '/') file.irregular = true;  // an end tag nothing opened
            return;
        }
        if (depth > kMostNesting) {
            file.irregular = true;
            return;
        }
        const std::string end_tag = "/" + start;
        std::string tag;
        for (Token token; (token = scan_.get(tag)) != Token::kEof;) {
            if (token != Token::kTag) continue;
            if (tag == end_tag) return;
            skipFrom(tag, file, depth + 1);
        }
        file.irregular = true;  // the file ended inside the element
    }

    Scanner scan_;
    std::string tag_;
    std::string_view venue_;
};

}  // namespace

PrefsFile parseGlobalPrefs(std::string_view text, std::string_view host_venue) {
    PrefsFile file;
    Scanner start(text);
    std::string tag;
    // The root must come first, after an XML declaration if there is one.
    Token token = start.get(tag);
    if (token == Token::kTag && tag.find("?xml") != std::string::npos) token = start.get(tag);
    if (token != Token::kTag || tag != "global_preferences") {
        file.irregular = true;
        return file;
    }
    PrefsParser parser(start, host_venue);  // after the root's start tag
    file.complete = parser.run(file);
    if (!file.complete) {
        file.irregular = true;
        file.prefs = DiskPrefs{};  // the client discards the file and uses the defaults
    }
    return file;
}

PrefsFile parseOverridePrefs(std::string_view text, const DiskPrefs& prefs) {
    PrefsFile file;
    file.prefs = prefs;
    // The override is read with no venue, so a venue in it is skipped, and its root is
    // taken wherever it stands.
    PrefsParser parser(Scanner(text), "\x01");
    file.complete = parser.run(file);
    if (!file.complete) file.irregular = true;
    return file;
}

std::string readSmallFile(const std::string& path, bool& found) {
    constexpr size_t kMostBytes = 1 << 20;
    Fd file(openRegularFile(path));
    found = file.fd >= 0;
    std::string text;
    if (!found) return text;
    char buffer[65536];
    while (text.size() < kMostBytes) {
        const ssize_t got = read(file.fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    if (text.size() > kMostBytes) text.resize(kMostBytes);
    return text;
}

PrefsInForce readPrefs(const std::string& directory, const std::string& host_venue,
                       const std::vector<Project>& projects, std::ostream& err) {
    PrefsInForce result;
    bool found = false;
    const std::string global_path = directory + "/global_prefs.xml";
    const std::string global_text = readSmallFile(global_path, found);
    if (found) {
        result.global_file = true;
        result.venue = host_venue;
        PrefsFile global = parseGlobalPrefs(global_text, result.venue);
        if (global.complete && host_venue.empty()) {
            // Without a venue of its own the host takes the one its preferences' project gives.
            for (const Project& project : projects)
                if (project.master_url == global.source_project && !project.host_venue.empty()) {
                    result.venue = project.host_venue;
                    global = parseGlobalPrefs(global_text, result.venue);
                    break;
                }
        }
        if (!global.complete)
            err << "tovrik: " << global_path
                << " cannot be parsed: the client uses the default preferences\n";
        else if (global.irregular)
            err << "tovrik: " << global_path
                << " is not well-formed: read as the client reads it\n";
        if (!global.found_venue) result.venue.clear();
        result.prefs = global.prefs;
    }
    const std::string override_path = directory + "/global_prefs_override.xml";
    const std::string override_text = readSmallFile(override_path, found);
    if (found) {
        result.override_file = true;
        const PrefsFile override = parseOverridePrefs(override_text, result.prefs);
        if (override.irregular)
            err << "tovrik: " << override_path
                << " is not well-formed: read as the client reads it\n";
        result.prefs = override.prefs;
    }
    return result;
}

}  // namespace tovrik

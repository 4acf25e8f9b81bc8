// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/notices_view.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/time_spec.h"

namespace tovrik {
namespace {

using Json = nlohmann::ordered_json;

// Counts characters by the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9
// and counts once, and "aé" counts 2. A lone continuation byte from broken UTF-8 counts as
// nothing.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// Text that already fits comes back whole. Otherwise columns - 1 characters are kept and "…" fills
// the last column, so "abcdef" at 4 columns becomes "abc…". A width of 0 gives empty text, with no
// "…".
std::string fitColumns(const std::string& text, size_t columns) {
    if (characters(text) <= columns) return text;
    if (columns == 0) return {};
    size_t kept = 0, at = 0;
    while (at < text.size()) {
        // The stop is made at a character's first byte, once columns - 1 characters are kept. At
        // that point `at` lies past every continuation byte of the last kept character, so no
        // character is cut in half.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (kept == columns - 1) break;
            ++kept;
        }
        ++at;
    }
    return text.substr(0, at) + "\u2026";
}

void printNotices(std::ostream& out, const NoticesRead& read, std::optional<size_t> width) {
    // With no notices, only the reason is printed, telling an empty notices/ folder from a missing
    // one; the loop below then writes nothing.
    if (read.notices.empty())
        out << (read.folder ? "no notices kept under notices/\n"
                            : "no notices/ folder: the client has fetched no project news (or "
                              "runs with no_info_fetch)\n");
    bool first = true;
    for (const Notice& notice : read.notices) {
        // A blank line goes between notices, none before the first.
        if (!first) out << "\n";
        first = false;
        // The date is at most the first 16 characters of the local time, or 16 dashes when the
        // notice has no creation time, so the project still starts after a date-sized field.
        const std::string date = notice.create_time > 0
                                     ? localTimeText(notice.create_time).substr(0, 16)
                                     : std::string("----------------");
        std::string heading =
            date + "  " + (notice.project.empty() ? "-" : notice.project) + "  " + notice.title;
        out << (width ? fitColumns(heading, *width) : heading) << "\n";
        const std::string indent = "    ";
        // Room is what is left after the indent for the link and description. A width of 4 or less
        // gives 0, and fitColumns then prints nothing after the indent.
        const size_t room = width && *width > indent.size() ? *width - indent.size() : 0;
        if (!notice.link.empty())
            out << indent << (width ? fitColumns(notice.link, room) : notice.link) << "\n";
        if (!notice.description.empty())
            out << indent << (width ? fitColumns(notice.description, room) : notice.description)
                << "\n";
    }
}

Grid noticesGrid(const NoticesRead& read) {
    Grid grid;
    grid.columns = {{"Date", false, 0, 16, false},
                    {"Project", false, 2, 8, false},
                    {"Title", false, 1, 12, false}};
    size_t n = 0;
    for (const Notice& notice : read.notices) {
        const std::string date = notice.create_time > 0
                                     ? localTimeText(notice.create_time).substr(0, 16)
                                     : std::string("-");
        GridRow row;
        // Two notices may share a title: the place in the list tells them apart.
        row.key = std::to_string(n++) + " " + notice.title;
        row.cells = {date, notice.project.empty() ? "-" : notice.project,
                     notice.title.empty() ? "-" : notice.title};
        // The empty last detail line parts the fixed facts from the description's lines that
        // follow.
        row.details = {"Date                 : " + date, "Project              : " + row.cells[1],
                       "Title                : " + row.cells[2],
                       "Link                 : " + (notice.link.empty() ? "-" : notice.link), ""};
        // The description in lines of at most 76 columns, at spaces where it has them.
        std::string line;
        // Splits at single spaces. A word goes onto the current line unless that line is not empty
        // and a space plus the word would pass 76 columns; so a word longer than 76 gets a line of
        // its own, uncut. An empty description yields one empty word and no line.
        for (size_t at = 0; at <= notice.description.size();) {
            const size_t space = notice.description.find(' ', at);
            const std::string word = notice.description.substr(
                at, space == std::string::npos ? std::string::npos : space - at);
            if (!line.empty() && displayWidth(line) + 1 + displayWidth(word) > 76) {
                row.details.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            if (space == std::string::npos) break;
            at = space + 1;
        }
        if (!line.empty()) row.details.push_back(line);
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

void printNoticesJson(std::ostream& out, const NoticesRead& read) {
    Json document;
    Json list = Json::array();
    for (const Notice& notice : read.notices) {
        Json object;
        // time is null when the notice has no creation time, while unix keeps the raw value, 0 or
        // below.
        object["time"] =
            notice.create_time > 0 ? Json(isoLocalTime(notice.create_time)) : Json(nullptr);
        object["unix"] = notice.create_time;
        object["arrival_unix"] = notice.arrival_time;
        object["project"] = notice.project.empty() ? Json(nullptr) : Json(notice.project);
        object["title"] = notice.title;
        object["link"] = notice.link.empty() ? Json(nullptr) : Json(notice.link);
        object["category"] = notice.category.empty() ? Json(nullptr) : Json(notice.category);
        object["private"] = notice.is_private;
        object["description"] = notice.description;
        list.push_back(std::move(object));
    }
    document["notices"] = std::move(list);
    // Uses a two-space indent and keeps non-ASCII as it is. The replace handler puts U+FFFD in
    // place of invalid UTF-8 instead of letting dump throw.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

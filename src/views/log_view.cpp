// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/log_view.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/time_spec.h"

namespace tovrik {

// Builds the whole line in one string and writes it once; with colour on, the escape codes wrap
// the time, project and text.
void printLogMessage(std::ostream& out, const LogMessage& message, bool colour,
                     LocalTextCache& times) {
    const bool red = colour && looksLikeError(message.text);
    // One write a message: a stream over stdio pays for each.
    std::string line;
    line.reserve(message.text.size() + message.project.size() + 40);
    if (red) line += "\x1b[31m";
    // Nineteen dashes, as wide as a "2026-12-13 14:05:30" time, so untimed lines keep their
    // columns.
    line += message.time ? localTimeText(times, *message.time) : std::string("-------------------");
    line += " [";
    line += message.project.empty() ? std::string_view("---") : std::string_view(message.project);
    line += "] ";
    line += message.text;
    // The reset comes before the newline, so the red does not run into the next line.
    if (red) line += "\x1b[0m";
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void printLogJson(std::ostream& out, const LogMessage& message) {
    nlohmann::ordered_json object;
    // Time and unix are null together, whenever the message has no time.
    object["time"] = message.time ? nlohmann::ordered_json(isoLocalTime(*message.time)) : nullptr;
    object["unix"] = message.time ? nlohmann::ordered_json(*message.time) : nullptr;
    object["project"] = message.project.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(message.project);
    object["text"] = message.text;
    // The replace handler puts U+FFFD for bytes that are not UTF-8, where the strict default would
    // throw.
    out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/log_view.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/time_spec.h"

namespace tovrik {

void printLogMessage(std::ostream& out, const LogMessage& message, bool colour) {
    const bool red = colour && looksLikeError(message.text);
    if (red) out << "\x1b[31m";
    out << (message.time ? localTimeText(*message.time) : std::string("-------------------"))
        << " [" << (message.project.empty() ? "---" : message.project) << "] " << message.text;
    if (red) out << "\x1b[0m";
    out << '\n';
}

void printLogJson(std::ostream& out, const LogMessage& message) {
    nlohmann::ordered_json object;
    object["time"] = message.time ? nlohmann::ordered_json(isoLocalTime(*message.time)) : nullptr;
    object["unix"] = message.time ? nlohmann::ordered_json(*message.time) : nullptr;
    object["project"] = message.project.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(message.project);
    object["text"] = message.text;
    out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/log_message.h"

#include "core/task_query.h"

namespace tovrik {

bool projectKept(const LogFilter& filter, std::string_view project) {
    if (filter.project.empty()) return true;
    if (project.empty()) return filter.keep_general;
    return containsText(project, filter.project);
}

bool timeKept(const LogFilter& filter, const std::optional<int64_t>& time) {
    // A message with no time of its own cannot be placed: a time bound leaves it out.
    if (!time) return !filter.since && !filter.until;
    return (!filter.since || *time >= *filter.since) && (!filter.until || *time <= *filter.until);
}

bool messageKept(const LogFilter& filter, const LogMessage& message) {
    return projectKept(filter, message.project) && timeKept(filter, message.time) &&
           (filter.grep.empty() || message.text.find(filter.grep) != std::string::npos);
}

bool looksLikeError(std::string_view text) {
    // The words the client uses when something went wrong; "[error]" marks its internal errors.
    for (const std::string_view word :
         {"error", "fail", "couldn't", "can't", "unable", "not found", "denied", "refused"})
        if (containsText(text, word)) return true;
    return false;
}

}  // namespace tovrik

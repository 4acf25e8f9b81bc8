// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/findings.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/text_format.h"

namespace tovrik {

// kNote and any value outside the enum both fall through to "note".
const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::kProblem:
            return "problem";
        case Severity::kWarning:
            return "warning";
        case Severity::kNote:
            break;
    }
    return "note";
}

void sortFindings(std::vector<Finding>& findings) {
    // stable_sort keeps the rules' order among equal severities, and the enum's order puts
    // problems first.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
}

int doctorExitStatus(const std::vector<Finding>& findings) {
    // The first problem ends the scan with 2. Warnings raise the status to 1, and notes leave it
    // at 0.
    int status = 0;
    for (const Finding& finding : findings) {
        if (finding.severity == Severity::kProblem) return 2;
        if (finding.severity == Severity::kWarning) status = 1;
    }
    return status;
}

std::string shellWord(const std::string& word) {
    // An empty word is never left bare, so it becomes '' and still counts as one shell argument.
    const bool safe = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '/' || c == ':' || c == '@' || c == '+' ||
               c == ',' || c == '=';
    });
    if (safe) return word;
    // Inside single quotes nothing is special but the quote itself.
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string findingTime(int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm local {};
    // Times at or before the epoch, and times localtime_r cannot convert, give "unknown".
    if (time <= 0 || !localtime_r(&value, &local)) return "unknown";
    char line[64];
    const size_t length = strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S", &local);
    // strftime returns 0 when the text does not fit, which also gives "unknown".
    return length ? std::string(line, length) : "unknown";
}

std::string spanText(double seconds) {
    // NaN, infinite and implausibly long spans (over 1e12 s) read as words. Negative spans are
    // shown as 0 s.
    if (!std::isfinite(seconds) || seconds > 1e12) return "a very long time";
    if (seconds < 0) seconds = 0;
    const auto whole = static_cast<int64_t>(seconds);
    // Days start at two days, so 90061 s reads "25 h 1 min" and 200000 s reads "2 days". Each unit
    // truncates the remainder.
    if (whole >= 2 * 86400) return format("%lld days", static_cast<long long>(whole / 86400));
    if (whole >= 3600)
        return format("%lld h %lld min", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole % 3600 / 60));
    if (whole >= 60) return format("%lld min", static_cast<long long>(whole / 60));
    return format("%lld s", static_cast<long long>(whole));
}

}  // namespace tovrik

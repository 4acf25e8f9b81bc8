// SPDX-License-Identifier: GPL-3.0-or-later
// What --doctor says is wrong with a host: findings, each with the evidence it rests on and,
// where one exists, the command that fixes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {

// Problems keep the host from earning; warnings may soon; notes are worth knowing. The order
// is the order of importance.
enum class Severity : uint8_t { kProblem, kWarning, kNote };

struct Finding {
    Severity severity = Severity::kNote;
    std::string subject{};                // "host", "project", "task" or "transfer"
    std::string name{};                   // which one; empty for the host
    std::string sentence{};               // one plain sentence
    std::vector<std::string> evidence{};  // the values and log lines it rests on, with times
    std::string fix{};                    // a command to type; empty when there is none
};

// "problem", "warning", "note".
const char* severityName(Severity severity);

// Problems first, then warnings, then notes; the rules' order kept within each.
void sortFindings(std::vector<Finding>& findings);

// The monitoring plugins' convention: 0 nothing, 1 warnings only, 2 a problem. Notes alone
// make no alarm.
int doctorExitStatus(const std::vector<Finding>& findings);

// A word quoted for a POSIX shell: left bare when it holds only safe characters.
std::string shellWord(const std::string& word);

// A time as "2026-12-13 14:02:05" in local time, or "unknown" when it is no date.
std::string findingTime(int64_t time);

// A span of seconds in words a person reads at once: "3 days", "5 h 12 min", "40 min", "12 s".
std::string spanText(double seconds);

}  // namespace tovrik

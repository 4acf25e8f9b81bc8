// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_findings.h"

#include <algorithm>
#include <sstream>

#include "core/text_format.h"
#include "views/doctor_view.h"

namespace tovrik {
namespace {

std::string lineOf(const Finding& finding) {
    std::string severity = severityName(finding.severity);
    // The first letter is shifted from lower to upper case by its distance from 'a', so "warning"
    // becomes "Warning".
    severity[0] = static_cast<char>(severity[0] - 'a' + 'A');
    // The severity is padded to 21 columns so the sentences of all findings line up after the
    // colon.
    return format("%-21s: ", severity.c_str()) + finding.sentence;
}

bool namedIn(const Finding& finding, const std::string& item) {
    // rfind at position 0 is a prefix test. Item "h1_0123_0" matches an evidence line starting
    // "h1_0123_0:" but not one that only mentions it later.
    return std::any_of(finding.evidence.begin(), finding.evidence.end(),
                       [&](const std::string& line) { return line.rfind(item + ":", 0) == 0; });
}

template <class Keep>
std::vector<std::string> linesWhere(const std::vector<Finding>& findings, Keep keep) {
    std::vector<std::string> lines;
    for (const Finding& finding : findings)
        if (keep(finding)) lines.push_back(lineOf(finding));
    return lines;
}

}  // namespace

std::string findingsCount(const std::vector<Finding>& findings) {
    size_t problems = 0, warnings = 0;
    for (const Finding& finding : findings) {
        // The comparisons add as 0 or 1. Severities other than these two are not counted.
        problems += finding.severity == Severity::kProblem;
        warnings += finding.severity == Severity::kWarning;
    }
    std::string text;
    // Two problems and one warning give "2 problems, 1 warning". Warnings alone get no leading
    // comma, and neither gives an empty string.
    if (problems) text = std::to_string(problems) + (problems == 1 ? " problem" : " problems");
    if (warnings)
        text += (text.empty() ? "" : ", ") + std::to_string(warnings) +
                (warnings == 1 ? " warning" : " warnings");
    return text;
}

std::vector<std::string> taskFindingLines(const std::vector<Finding>& findings,
                                          const std::string& project, const std::string& task) {
    return linesWhere(findings, [&](const Finding& finding) {
        // A task's findings are its project's task findings whose evidence names the task.
        return finding.subject == "task" && finding.name == project && namedIn(finding, task);
    });
}

std::vector<std::string> projectFindingLines(const std::vector<Finding>& findings,
                                             const std::string& project) {
    return linesWhere(findings, [&](const Finding& finding) {
        // Every finding of the project except host ones is kept, so its task and transfer findings
        // show too.
        return finding.subject != "host" && finding.name == project;
    });
}

std::vector<std::string> transferFindingLines(const std::vector<Finding>& findings,
                                              const std::string& project, const std::string& file) {
    return linesWhere(findings, [&](const Finding& finding) {
        // Transfer findings count when named after the file itself or after its project as a
        // whole.
        return finding.subject == "transfer" && (finding.name == file || finding.name == project);
    });
}

std::vector<std::string> doctorLines(const std::vector<Finding>& findings, size_t width) {
    std::ostringstream text;
    printFindings(text, findings, width, false);
    std::vector<std::string> lines;
    std::istringstream split(text.str());
    // The printed text is split at newlines; getline leaves them off each line.
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    return lines;
}

}  // namespace tovrik

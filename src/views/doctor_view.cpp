// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/doctor_view.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "core/text_mend.h"
#include "views/metrics.h"

namespace tovrik {
namespace {

// Columns a text takes: bytes that do not continue a UTF-8 sequence.
size_t columns(const std::string& text) {
    // Counts every byte that is not a 10xxxxxx continuation byte, so each code point is one
    // column. For example, "é" (two bytes) counts as 1.
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

// Greedy wrapping that counts columns in first and indent too. A break happens only when the line
// already holds a word, so a word wider than width stands alone and overflows.
std::string wrapText(const std::string& text, const std::string& first, const std::string& indent,
                     std::optional<size_t> width) {
    if (!width) return first + text + "\n";
    std::string out = first, line_start = first;
    size_t used = columns(first);
    bool empty_line = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // Splitting on single spaces leaves empty words where spaces repeat. They are skipped, so
        // runs of spaces collapse to one.
        if (word.empty()) continue;
        const size_t need = columns(word) + (empty_line ? 0 : 1);
        if (!empty_line && used + need > *width) {
            out += "\n" + indent;
            used = columns(indent);
            empty_line = true;
        }
        if (!empty_line) {
            out += ' ';
            ++used;
        }
        out += word;
        used += columns(word);
        empty_line = false;
    }
    return out + "\n";
}

void printFindings(std::ostream& out, const std::vector<Finding>& findings,
                   std::optional<size_t> width, bool colour) {
    if (findings.empty()) {
        out << "No problems found\n";
        return;
    }
    bool first = true;
    for (const Finding& finding : findings) {
        if (!first) out << '\n';
        first = false;
        std::string label = severityName(finding.severity);
        // The upper-cased name is padded to 9 columns to match the nine-space indent used for
        // wrapped lines. For example, "WARNING" gets 2 spaces.
        for (char& c : label) c = static_cast<char>(c - 'a' + 'A');
        label.resize(9, ' ');
        std::string text = wrapText(mendText(finding.sentence), label, "         ", width);
        if (colour && finding.severity != Severity::kNote) {
            // Only the word is painted: the layout stays as without colour.
            const size_t word = std::string(severityName(finding.severity)).size();
            text = std::string(finding.severity == Severity::kProblem ? "\x1b[1;31m" : "\x1b[33m") +
                   text.substr(0, word) + "\x1b[0m" + text.substr(word);
        }
        out << text;
        for (const std::string& line : finding.evidence)
            out << wrapText(mendText(line), "         - ", "           ", width);
        // A command is never broken: a copy of it must run.
        if (!finding.fix.empty()) out << "         fix: " << mendText(finding.fix) << '\n';
    }
}

// An empty fix becomes JSON null. The status comes from doctorExitStatus over the same findings.
void printFindingsJson(std::ostream& out, const std::vector<Finding>& findings) {
    nlohmann::json records = nlohmann::json::array();
    for (const Finding& finding : findings) {
        nlohmann::json evidence = nlohmann::json::array();
        for (const std::string& line : finding.evidence) evidence.push_back(mendText(line));
        records.push_back({{"severity", severityName(finding.severity)},
                           {"subject", finding.subject},
                           {"name", mendText(finding.name)},
                           {"sentence", mendText(finding.sentence)},
                           {"evidence", evidence},
                           {"fix", finding.fix.empty() ? nlohmann::json(nullptr)
                                                       : nlohmann::json(mendText(finding.fix))}});
    }
    const nlohmann::json document = {{"status", doctorExitStatus(findings)}, {"findings", records}};
    out << document.dump(2) << '\n';
}

void printFindingMetrics(std::ostream& out, const std::vector<Finding>& findings) {
    // The counts are indexed by the severity's enum value, one slot for each of the three
    // severities sampled below.
    size_t counts[3] = {0, 0, 0};
    for (const Finding& finding : findings) ++counts[static_cast<size_t>(finding.severity)];
    printMetricFamily(out, "tovrik_doctor_findings", "gauge",
                      "What --doctor finds wrong with the host, by severity.");
    // Every severity is printed, even at 0, so a gauge falls back to zero instead of vanishing.
    for (Severity severity : {Severity::kProblem, Severity::kWarning, Severity::kNote})
        printMetricSample(out, "tovrik_doctor_findings", {{"severity", severityName(severity)}},
                          static_cast<double>(counts[static_cast<size_t>(severity)]));
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// --doctor's findings printed: as text for a person, as JSON records, as metrics.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <vector>

#include "core/findings.h"

namespace tovrik {

// Each finding with its evidence and fix, wrapped to width (whole when it is empty);
// "No problems found" when there is none. With colour the severity's word is red (problem)
// or yellow (warning).
void printFindings(std::ostream& out, const std::vector<Finding>& findings,
                   std::optional<size_t> width, bool colour = false);
// {"status": N, "findings": [{"severity", "subject", "name", "sentence", "evidence", "fix"}]}
void printFindingsJson(std::ostream& out, const std::vector<Finding>& findings);
// tovrik_doctor_findings{severity="..."}: one gauge per severity, counts only.
void printFindingMetrics(std::ostream& out, const std::vector<Finding>& findings);

// Words of text on lines of at most width columns (a longer word stands alone), the first
// after `first`, the others after `indent`. Whole on one line without a width.
std::string wrapText(const std::string& text, const std::string& first, const std::string& indent,
                     std::optional<size_t> width);

}  // namespace tovrik

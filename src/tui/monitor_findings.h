// SPDX-License-Identifier: GPL-3.0-or-later
// The doctor's findings in the table monitor: their count for the title row, those of a row
// for its details, and the Doctor tab's lines. Nothing here uses curses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/findings.h"

namespace tovrik {

// "2 problems, 1 warning"; empty when there is neither.
std::string findingsCount(const std::vector<Finding>& findings);

// A row's own findings as lines for its details ("Problem  : sentence"): a task's, named in the
// evidence of its project's task findings; a project's, and those of its tasks and transfers;
// a transfer's, named itself or in its project's transfer findings.
std::vector<std::string> taskFindingLines(const std::vector<Finding>& findings,
                                          const std::string& project, const std::string& task);
std::vector<std::string> projectFindingLines(const std::vector<Finding>& findings,
                                             const std::string& project);
std::vector<std::string> transferFindingLines(const std::vector<Finding>& findings,
                                              const std::string& project, const std::string& file);

// The Doctor tab: the findings as --doctor prints them at that width, or "No problems found".
std::vector<std::string> doctorLines(const std::vector<Finding>& findings, size_t width);

}  // namespace tovrik

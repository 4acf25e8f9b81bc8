// SPDX-License-Identifier: GPL-3.0-or-later
// printf-style formatting into a std::string, so that the program's fixed texts can stand as
// they are printed while the output goes to any stream.
#pragma once

#include <string>

namespace tovrik {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// A number with decimals digits after the point, as format("%.*f", decimals, value) writes it,
// in a tenth of the time: a report of a hundred thousand tasks has two a task.
std::string fixedText(double value, int decimals);

}  // namespace tovrik

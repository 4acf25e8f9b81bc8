// SPDX-License-Identifier: GPL-3.0-or-later
// printf-style formatting into a std::string, so that the program's fixed texts can stand as
// they are printed while the output goes to any stream.
#pragma once

#include <string>

namespace tovrik {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tovrik

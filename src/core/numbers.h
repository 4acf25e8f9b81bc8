// SPDX-License-Identifier: GPL-3.0-or-later
// How numbers in the client's files are read: as the C library reads them, but saturated
// instead of overflowing, so a damaged file gives a visibly odd value, never undefined behaviour.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovrik {

// The leading decimal integer of a text, read as atoi reads it (white space, sign, digits),
// saturated at the type's limits instead of overflowing; 0 when there is none.
int64_t leadingInteger(std::string_view text);
int32_t leadingInt32(std::string_view text);

// The leading decimal number of a text, read as atof reads it in the C locale; 0 when none.
double leadingDouble(std::string_view text);

// A double rounded to the nearest float; beyond the float range it becomes an infinity.
float toFloat(double value);

// A double truncated toward zero into an int64, saturated; NaN gives 0.
int64_t truncateToInt64(double value);

}  // namespace tovrik

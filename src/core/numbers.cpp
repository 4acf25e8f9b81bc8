// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/numbers.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace tovrik {
namespace {

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// strtod follows LC_NUMERIC, which the monitor's curses set-up may change; numbers in the
// client's files always use the point.
locale_t cLocale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c_locale;
}

}  // namespace

int64_t leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;  // kept negative-safe by accumulating the magnitude up to kMax
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 + digit;
    }
    if (saturated) return negative ? std::numeric_limits<int64_t>::min() : kMax;
    return negative ? -value : value;
}

int32_t leadingInt32(std::string_view text) {
    const int64_t value = leadingInteger(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double leadingDouble(std::string_view text) {
    // The client writes plain decimals ("1797693325.000000"); from_chars reads those exactly
    // as strtod does (both round to nearest) and much faster. Anything else, a sign, space, hex,
    // words or a number out of range, goes to strtod.
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    const auto digit = [&](size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    const bool hex = text.size() > sign + 1 && text[sign] == '0' &&
                     (text[sign + 1] == 'x' || text[sign + 1] == 'X');
    if (!hex && (digit(sign) || (text.size() > sign && text[sign] == '.' && digit(sign + 1)))) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc()) return value;
    }
    char buffer[64];  // strtod needs a terminated text
    if (text.size() < sizeof buffer) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return strtod_l(buffer, nullptr, cLocale());
    }
    const std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, cLocale());
}

float toFloat(double value) {
    // Halfway between FLT_MAX and the next power of two: from there on the nearest float is an
    // infinity; below it the conversion rounds to a finite float (FLT_MAX at most).
    constexpr double kOverflow = 0x1.ffffffp+127;
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);  // a NaN keeps its sign, as "-nan" gives
}

int64_t truncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace tovrik

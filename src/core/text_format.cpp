// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tovrik {

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    // Most texts are one short line: formatted once into the stack, and only a longer one twice.
    char line[256];
    const int length = vsnprintf(line, sizeof line, pattern, copy);
    va_end(copy);
    std::string text;
    if (length > 0 && static_cast<size_t>(length) < sizeof line) {
        text.assign(line, static_cast<size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<size_t>(length));
        vsnprintf(text.data(), text.size() + 1, pattern, args);
    }
    va_end(args);
    return text;
}

std::string fixedText(double value, int decimals) {
    // to_chars writes what printf writes in the C locale; it is left the infinities and NaNs,
    // whose words printf gives its own way.
    char text[512];  // the largest double has 309 digits before the point
    if (std::isfinite(value) && decimals >= 0 && decimals <= 100) {
        const auto written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        if (written.ec == std::errc{}) return std::string(text, written.ptr);
    }
    return format("%.*f", decimals, value);
}

}  // namespace tovrik

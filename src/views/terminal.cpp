// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tovrik {
namespace {

// Matches anywhere in the value, so "en_US.UTF-8" and "C.utf8" count, while "C" or "POSIX" does
// not.
bool isUtf8(std::string_view value) {
    for (const std::string_view name : {"UTF-8", "utf-8", "UTF8", "utf8"})
        if (value.find(name) != std::string_view::npos) return true;
    return false;
}

// The locale's character set as the usual variables set it: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides.
bool localeIsUtf8() {
    // Only the first non-empty variable is consulted: LC_ALL="C" with LANG="en_US.UTF-8" gives
    // false.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) return isUtf8(value);
    }
    return false;
}

}  // namespace

bool colourAllowed() {
    // Presence alone turns colour off, whatever the value.
    if (getenv("NO_COLOR")) return false;
    const char* term = getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

size_t chartWidth(const TerminalTraits& terminal) {
    if (terminal.width) return *terminal.width;
    if (const char* columns = getenv("COLUMNS")) {
        // A non-numeric COLUMNS parses as 0 and, like any value outside 20 to 10000, falls through
        // to 80.
        const long value = std::strtol(columns, nullptr, 10);
        if (value >= 20 && value <= 10000) return static_cast<size_t>(value);
    }
    return 80;
}

TerminalTraits terminalTraits(int fd) {
    TerminalTraits traits;
    traits.is_terminal = isatty(fd) == 1;
    traits.utf8 = localeIsUtf8();
    // Piped output keeps utf8 but gets no colour, width or height.
    if (!traits.is_terminal) return traits;
    traits.colour = colourAllowed();
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) traits.width = size.ws_col;
    // size starts zeroed, so a failed ioctl leaves ws_row 0 and height unset.
    if (size.ws_row > 0) traits.height = size.ws_row;
    return traits;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal that a view writes to can show: whether it is one, its width, colour, UTF-8.
#pragma once

#include <cstddef>
#include <optional>

namespace tovrik {

struct TerminalTraits {
    bool is_terminal = false;
    std::optional<size_t> width;   // columns of a terminal; empty when piped: nothing is cut
    std::optional<size_t> height;  // rows of a terminal
    bool colour = false;           // never when NO_COLOR is set, TERM is dumb or output is piped
    bool utf8 = false;             // the locale's character set is UTF-8
};

// The traits of the terminal on file descriptor fd, from the environment and the descriptor.
TerminalTraits terminalTraits(int fd);

// The columns a chart may take: the terminal's, else COLUMNS (20 to 10000), else 80, so that a
// chart piped is the one a terminal of that width shows.
size_t chartWidth(const TerminalTraits& terminal);

// Whether colour may be used on a terminal, by the environment alone: NO_COLOR unset (any value,
// even empty, turns colour off) and TERM set and not "dumb".
bool colourAllowed();

}  // namespace tovrik

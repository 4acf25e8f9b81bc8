// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik --notices: the projects' news, newest first.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>

#include "read/notices.h"
#include "views/grid.h"

namespace tovrik {

// Per notice: its date (local time), project and title, its link, then the description, cut
// to width (with "…") when a width is given, whole otherwise.
void printNotices(std::ostream& out, const NoticesRead& notices, std::optional<size_t> width);

// The notices as a grid for the monitor: Date, Project, Title, newest first; the details hold
// the link and the description, in lines of at most 76 columns.
Grid noticesGrid(const NoticesRead& notices);

void printNoticesJson(std::ostream& out, const NoticesRead& notices);

// The start of a UTF-8 text that fills at most `columns` columns, a character a column, with
// "…" in place of what is cut.
std::string fitColumns(const std::string& text, size_t columns);

}  // namespace tovrik

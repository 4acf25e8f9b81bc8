// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML of a project's news item as plain text for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tovrik {

// Tags and comments removed (a line break or paragraph becomes a blank), character references
// decoded (the usual named ones and every numeric one; one that is not known stays as written),
// runs of white space folded into one blank and the ends trimmed; then mended (text_mend.h).
// A "<" that opens no tag before the end is kept as text.
std::string htmlToText(std::string_view html);

}  // namespace tovrik

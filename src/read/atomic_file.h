// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole, so that a reader sees either the old contents or the new, never part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrik {

// Writes contents to a temporary file in path's directory (".tovrik-XXXXXX.tmp", a name that
// node_exporter's textfile collector passes over), flushes it to disk and renames it over path.
// The file keeps the permissions of the file it replaces; a new one gets 0666 less the umask.
// On failure path is left as it was, the temporary file is removed, and the result says what
// went wrong ("cannot write /x/tovrik.prom: No space left on device"); empty on success.
std::optional<std::string> replaceFile(const std::string& path, std::string_view contents);

}  // namespace tovrik

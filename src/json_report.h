// The report as one JSON document, for scripts: the same workunits, the summary counts and
// whether the client is running.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "workunit.h"

namespace tovrik {

// What a record's state means: "in progress" for a task in progress, else the meaning of the
// state file's code ("new", "downloading", "ready", "compute error", "uploading", "uploaded",
// "aborted", "upload failed"), or "unknown" for any other code.
const char* stateName(const wu& record);

// Writes the workunits that the report shows (only those in progress when progress is 1) with
// the summary counts as one JSON document and a newline. now is the present second, the base of
// the estimated completion times. Unknown values are null; texts that are not UTF-8 have their
// bad bytes replaced by U+FFFD, so the document is always valid.
void printJson(std::ostream& out, const WorkunitList& list, int progress,
               std::optional<bool> client_running, int64_t now);

}  // namespace tovrik

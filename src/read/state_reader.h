// SPDX-License-Identifier: GPL-3.0-or-later
// The reader that fills the workunit list from the client's state file.
//
// The state file lists, below its root element, the "workunit" elements, then the "result"
// elements that name them by "wu_name", then the "active_task_set" whose tasks name their
// results by "result_name". Each element sees only the records made for elements that come
// before it, so that order matters.
#pragma once

#include <iosfwd>
#include <string>

#include "core/workunit.h"

namespace tovrik {

enum class ReadStatus { kOk, kNotParsed, kEmpty };

// Reads a state file in one pass, taking each "workunit", "result" and "active_task_set" child
// of the root (and the projects, apps, app versions and client facts) as it ends. A result
// completes the record of its workunit, and an active task that of its result; one whose
// record is missing writes "we seem to have a problem" to out and fills the spare record.
// An active task's slot directory below slotsPath gives its progress and start time; its
// messages go to err. A file that is not well-formed XML gives kNotParsed, whatever was read
// before the fault.
ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err);

}  // namespace tovrik

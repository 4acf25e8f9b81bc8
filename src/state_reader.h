// SPDX-License-Identifier: GPL-3.0-or-later
// Readers that fill the workunit list from the client's state file.
//
// The state file lists, below its root element, the "workunit" elements, then the "result"
// elements that name them by "wu_name", then the "active_task_set" whose tasks name their
// results by "result_name". Each reader sees only the records made for elements that come
// before its own element, so that order matters.
#pragma once

#include <libxml/tree.h>

#include <iosfwd>
#include <string>

#include "workunit.h"

namespace tovrik {

// Fills a record from a "workunit" element: its name, application and version.
void parseWorkunit(const xmlNode* cur, wu& currwu);

// Completes the record of a "result" element's workunit: deadline, final CPU time, state,
// progress (100 for states 4 and 5) and the result's name.
void parseResult(const xmlNode* cur, WorkunitList& list, std::ostream& out);

// Updates the records of an "active_task_set" element's tasks: slot, checkpoint, progress from
// the slot directory below slotsPath, and start time; counts the tasks in list.totalslots.
void parseActive(const xmlNode* cur, const std::string& slotsPath, WorkunitList& list,
                 std::ostream& out, std::ostream& err);

enum class ReadStatus { kOk, kNotParsed, kEmpty };

// Reads a state file element by element, handing each "workunit", "result" and
// "active_task_set" child of the root to its reader. A file that is not well-formed XML gives
// kNotParsed, whatever was read before the fault.
ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The read-and-show cycle: read the state file into a fresh workunit list, show it, and read
// again for as long as the showing asks for it.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include "core/workunit.h"
#include "read/datadir.h"
#include "read/state_reader.h"

namespace tovrik {

// Reads the data directory's state file (or the client's whole replacement of it) into list.
// Messages of the readers reach out and err only when the file could be read.
ReadStatus loadWorkunits(const DataPaths& paths, WorkunitList& list, std::ostream& out,
                         std::ostream& err);

// Reads the state file again, as loadWorkunits does, while the client may be replacing it: a
// file caught in the gap is tried again, up to ten times a fifth of a second apart.
ReadStatus reloadWorkunits(const DataPaths& paths, WorkunitList& list, std::ostream& out,
                           std::ostream& err);

// The projects of the state file, for a view that names its files by them. When the state file
// cannot be read: none, and a line on err says the files are named by themselves ("statistics
// files"). The readers' own messages (about slots, say) are dropped.
std::vector<Project> projectsForNames(const DataPaths& paths, const char* files, std::ostream& err);

// Says on err why a state file could not be read ("Document not parsed successfully." and a
// hint, or "empty document"); returns the exit status, 1.
int readFailed(ReadStatus status, std::ostream& err);

enum class ShowResult { kDone, kReadAgain, kInterrupted, kFailed };
using ShowStep = std::function<ShowResult(WorkunitList&)>;

// Runs cycles until show is done; returns the exit status: 0 when it is, 1 when the state file
// could not be read ("Document not parsed successfully." or "empty document" on err) or the
// showing failed, 130 when the showing was interrupted.
int readAndShow(const DataPaths& paths, const ShowStep& show, std::ostream& out, std::ostream& err);

}  // namespace tovrik

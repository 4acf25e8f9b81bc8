// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/doctor_command.h"

#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <sstream>

#include "core/task.h"
#include "core/timefmt.h"
#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/disk_usage.h"
#include "read/event_log.h"
#include "read/job_log.h"
#include "read/journal_log.h"
#include "read/xml_input.h"
#include "views/doctor.h"
#include "views/doctor_input.h"
#include "views/doctor_view.h"
#include "views/terminal.h"

namespace tovrik {

// Returns kDoctorUnreadable (3) when no directory was resolved or its state file does not load.
// Otherwise it returns whatever doctorExitStatus makes of the findings.
int runDoctor(const Options& options, const std::optional<std::string>& directory,
              std::ostream& out, std::ostream& err) {
    const bool json = options.opt_json == 1;
    if (!directory) {
        err << "tovrik: no data directory: give one with -d or BOINCDIR\n";
        return kDoctorUnreadable;
    }
    const DataPaths paths = buildPaths(*directory);
    WorkunitList list;
    // Both of loadWorkunits' output streams write into notes, which is never printed, so nothing
    // from the readers mixes into the findings.
    std::ostringstream notes;  // the readers' notes: the findings are the output
    const ReadStatus status = loadWorkunits(paths, list, notes, notes);
    if (status != ReadStatus::kOk) {
        // The parser state is freed on this early return as well as after readFindings.
        xmlCleanupParser();
        err << "tovrik: could not read the state file of " << *directory << "\n";
        return kDoctorUnreadable;
    }
    const std::vector<Finding> findings =
        readFindings(paths, list, options.log_source, options.unit, currentTime());
    xmlCleanupParser();
    if (json)
        printFindingsJson(out, findings);
    else {
        // The terminal's width and colour are taken from standard output here, because runTovrik
        // passes the doctor no TerminalTraits.
        const TerminalTraits traits = terminalTraits(STDOUT_FILENO);
        printFindings(out, findings, traits.width, traits.colour);
    }
    out.flush();
    return doctorExitStatus(findings);
}

}  // namespace tovrik

#include "monitor.h"

#include <iostream>

#include "report.h"

namespace tovrik {

// Until the full-screen monitor exists, -w prints the in-progress report once.
ShowStep monitorStep(const DataPaths&, std::ostream&) {
    return [](WorkunitList& list) {
        printWorkunits(std::cout, list, 1, 0);
        return ShowResult::kDone;
    };
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/transfer_table.h"

#include <map>
#include <ostream>

#include "core/host_words.h"
#include "core/text_format.h"
#include "views/project_table.h"

namespace tovrik {

const Cells& transferHeaderCells() {
    static const Cells header{"Project", "File",    "Direction", "Progress",
                              "Size",    "Elapsed", "Retries",   "Status"};
    return header;
}

Cells transferCells(const TaskModel& model, const Transfer& transfer) {
    const double done = transferBytesDone(transfer);
    const std::string& project = transfer.project < model.project_names.size()
                                     ? model.project_names[transfer.project]
                                     : std::string();
    return Cells{
        project.empty() ? "-" : project,
        transfer.name.empty() ? "-" : transfer.name,
        transfer.is_upload ? "upload" : "download",
        transferProgressText(done, transfer.nbytes),
        sizePairText(done, transfer.nbytes),
        elapsedText(transfer.time_so_far),
        format("%d", transfer.num_retries),
        transferStatusText(transfer, model.list->client.network_request, model.now),
    };
}

void printTransferTable(std::ostream& out, const TaskModel& model, bool summary,
                        const TerminalTraits& traits) {
    const std::vector<Transfer>& transfers = model.list->transfers;
    if (transfers.empty()) {
        out << "No file transfers.\n";
        return;
    }
    std::vector<Cells> rows;
    rows.reserve(transfers.size());
    for (const Transfer& transfer : transfers) rows.push_back(transferCells(model, transfer));
    const Widths widths = fitRows(transferHeaderCells(), rows, traits.width, {1, 2, 0});
    out << tableLine(transferHeaderCells(), widths, traits.width) << '\n';
    for (const Cells& row : rows) out << tableLine(row, widths, traits.width) << '\n';
    if (!summary) return;
    std::map<std::string, int> counts;
    for (const Transfer& transfer : transfers)
        ++counts[std::string(transfer.is_upload ? "upload " : "download ") +
                 transferStateCode(
                     transferState(transfer, model.list->client.network_request, model.now))];
    out << "\nTransfers: " << transfers.size() << " (";
    bool first = true;
    for (const auto& [what, count] : counts) {
        out << (first ? "" : ", ") << count << ' ' << what;
        first = false;
    }
    out << ")\n";
}

}  // namespace tovrik

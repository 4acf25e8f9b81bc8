// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/transfer_table.h"

#include <map>
#include <ostream>

#include "core/host_words.h"
#include "core/text_format.h"
#include "views/project_table.h"

namespace tovrik {

Grid transferGrid(const TaskModel& model) {
    Grid grid;
    // File names are told apart by their ends: cut in the middle. The rest by their rank.
    grid.columns = {{"Project", false, 3, 8, false},   {"File", false, 1, 12, true},
                    {"Direction", false, 2, 8, false}, {"Progress", true, 0, 8, false},
                    {"Size", true, 0, 8, false},       {"Elapsed", true, 0, 8, false},
                    {"Retries", false, 0, 8, false},   {"Status", false, 4, 10, false}};
    for (const Transfer& transfer : model.list->transfers) {
        const double done = transferBytesDone(transfer);
        // A project index past the known names yields an empty name, shown as "-".
        const std::string& project = transfer.project < model.project_names.size()
                                         ? model.project_names[transfer.project]
                                         : std::string();
        GridRow row;
        // Rows are keyed by the file's name, so two transfers of one name share a key.
        row.key = transfer.name;
        row.cells = {
            project.empty() ? "-" : project,
            transfer.name.empty() ? "-" : transfer.name,
            transfer.is_upload ? "upload" : "download",
            transferProgressText(done, transfer.nbytes),
            sizePairText(done, transfer.nbytes),
            elapsedText(transfer.time_so_far),
            format("%d", transfer.num_retries),
            transferStatusText(transfer, model.list->client.network_request, model.now),
        };
        // Sort values for the first six columns. The first three are 0, and progress is the
        // fraction done: 512 of 2048 bytes gives 0.25, and an unknown size of 0 gives 0 rather
        // than a division by zero.
        row.order = {0,
                     0,
                     0,
                     transfer.nbytes > 0 ? done / transfer.nbytes : 0,
                     transfer.nbytes,
                     transfer.time_so_far};
        const TransferState state =
            transferState(transfer, model.list->client.network_request, model.now);
        // Only the active and failed states stand out; every other state is plain.
        row.tone = state == TransferState::kActive   ? Tone::kRunning
                   : state == TransferState::kFailed ? Tone::kFailed
                                                     : Tone::kPlain;
        // Each detail is the header padded to 21 columns, then ": " and the cell, so all the
        // values line up.
        for (size_t c = 0; c < grid.columns.size(); ++c)
            row.details.push_back(format("%-21s: ", grid.columns[c].header.c_str()) + row.cells[c]);
        // The error line is added only when there is a message.
        if (!transfer.error_msg.empty())
            row.details.push_back(format("%-21s: ", "Error") + transfer.error_msg);
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

void printTransferTable(std::ostream& out, const TaskModel& model, bool summary,
                        const TerminalTraits& traits) {
    const std::vector<Transfer>& transfers = model.list->transfers;
    // An empty list prints the message directly, and no summary follows it even when one is asked
    // for.
    if (transfers.empty()) {
        out << "No file transfers.\n";
        return;
    }
    printGrid(out, transferGrid(model), traits, "No file transfers.");
    if (!summary) return;
    // The std::map orders the counts by key, so every "download …" entry comes before any "upload
    // …" one. The state codes come from transferStateCode.
    std::map<std::string, int> counts;
    for (const Transfer& transfer : transfers)
        ++counts[std::string(transfer.is_upload ? "upload " : "download ") +
                 transferStateCode(
                     transferState(transfer, model.list->client.network_request, model.now))];
    out << "\nTransfers: " << transfers.size() << " (";
    bool first = true;
    // The result reads "Transfers: 3 (2 download …, 1 upload …)", with a comma before each entry
    // after the first.
    for (const auto& [what, count] : counts) {
        out << (first ? "" : ", ") << count << ' ' << what;
        first = false;
    }
    out << ")\n";
}

}  // namespace tovrik

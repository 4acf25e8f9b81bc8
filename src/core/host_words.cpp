// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/host_words.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"

namespace tovrik {

// Codes outside 1 to 7, 0 among them, read as "Unknown reason".
const char* rpcReasonText(int32_t code) {
    switch (code) {
        case 1:
            return "Requested by user";
        case 2:
            return "To report completed tasks";
        case 3:
            return "To fetch work";
        case 4:
            return "To send trickle-up message";
        case 5:
            return "Requested by account manager";
        case 6:
            return "Project initialization";
        case 7:
            return "Requested by project";
        default:
            return "Unknown reason";
    }
}

std::vector<std::string> projectStatusItems(const Project& project,
                                            std::optional<bool> client_running, int64_t now) {
    // The items come in a fixed order: the flags, then the pending request with its reason, then
    // the contact timing.
    std::vector<std::string> items;
    if (project.suspended_via_gui) items.emplace_back("Suspended by user");
    if (project.dont_request_more_work) items.emplace_back("Won't get new tasks");
    if (project.ended) items.emplace_back("Project ended - OK to remove");
    if (project.detach_when_done) items.emplace_back("Will remove when tasks done");
    // A pending request adds two items: the fact that it is pending, and the reason its code
    // names.
    if (project.sched_rpc_pending != 0) {
        items.emplace_back("Scheduler request pending");
        items.emplace_back(rpcReasonText(project.sched_rpc_pending));
    }
    if (project.scheduler_rpc_in_progress) items.emplace_back("Scheduler request in progress");
    if (project.trickle_up_pending) items.emplace_back("Trickle up message pending");
    // min_rpc_time is read only when the client is known to run. A stopped client, or one whose
    // state is not known, shows the failure count instead.
    if (client_running == true) {
        // A deferral shows only while min_rpc_time is still ahead of now, and the wait is given as
        // hh:mm:ss.
        if (project.min_rpc_time > static_cast<double>(now))
            items.push_back("Communication deferred " +
                            hoursText(project.min_rpc_time - static_cast<double>(now)));
    } else if (project.nrpc_failures > 0) {
        // One failure is singular. For example, 3 gives "backed off after 3 failures".
        items.push_back(format("backed off after %d failure%s", project.nrpc_failures,
                               project.nrpc_failures == 1 ? "" : "s"));
    }
    return items;
}

std::string projectStatusText(const Project& project, std::optional<bool> client_running,
                              int64_t now) {
    std::string text;
    // The items are joined with ", ". A project with no items gives an empty string.
    for (const std::string& item : projectStatusItems(project, client_running, now)) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

double sharePercent(double share, double total) {
    // A non-finite share or total gives 0%.
    if (!std::isfinite(share) || !std::isfinite(total)) return 0;
    // A total of 0 is treated as 1, so there is no division by zero. For example, share 50 of
    // total 200 gives 25.
    return share * 100 / (total == 0 ? 1 : total);
}

std::string shareText(double share, double total) {
    // The share is shown with no decimals, followed by its percentage of the total to two
    // decimals.
    return format("%s (%.2f%%)", fixedText(share, 0).c_str(), sharePercent(share, total));
}

// Any value outside the enum reads as "pending".
const char* transferStateCode(TransferState state) {
    switch (state) {
        case TransferState::kRetry:
            return "retry";
        case TransferState::kSuspended:
            return "suspended";
        case TransferState::kActive:
            return "active";
        case TransferState::kPending:
            return "pending";
        case TransferState::kFailed:
            return "failed";
    }
    return "pending";
}

TransferState transferState(const Transfer& transfer, int32_t network_mode, int64_t now) {
    // The checks run in order of priority. An error status beats a retry wait, a retry wait beats
    // a network_mode of 3, and only then does the running file_xfer decide between active and
    // pending.
    if (transfer.status < 0) return TransferState::kFailed;
    if (transfer.next_request_time > static_cast<double>(now)) return TransferState::kRetry;
    if (network_mode == 3) return TransferState::kSuspended;
    return transfer.active ? TransferState::kActive : TransferState::kPending;
}

// Statuses not listed read as "error N". For example, -108 gives "error -108".
std::string fileErrorText(int32_t status) {
    switch (status) {
        case -114:
            return "giving up on download";
        case -115:
            return "giving up on upload";
        case -119:
            return "MD5 check failed";
        case -161:
            return "file not found";
        case -200:
            return "wrong size";
        case -224:
            return "permanent HTTP error";
        default:
            return format("error %d", status);
    }
}

std::string transferStatusText(const Transfer& transfer, int32_t network_mode, int64_t now) {
    std::string text = transfer.is_upload ? "Upload: " : "Download: ";
    switch (transferState(transfer, network_mode, now)) {
        case TransferState::kFailed:
            return text + "failed - " + fileErrorText(transfer.status);
        case TransferState::kRetry:
            // For example, a retry 300 s away reads "Upload: retry in 00:05:00".
            return text + "retry in " +
                   hoursText(transfer.next_request_time - static_cast<double>(now));
        case TransferState::kSuspended:
            return text + "suspended - user request";
        case TransferState::kActive:
            return text + "active";
        case TransferState::kPending:
            return text + "pending";
    }
    // Only a state value outside the enum reaches this line, and it gets the direction prefix
    // alone.
    return text;
}

double transferBytesDone(const Transfer& transfer) {
    // A running transfer reports its live byte count. An idle one reports the count its last
    // attempt reached.
    return transfer.active ? transfer.bytes_xferred : transfer.last_bytes_xferred;
}

std::string transferProgressText(double done, double total) {
    // !(total > 0) also catches a NaN total. So a zero, negative or non-finite total, or a
    // non-finite done, gives "-".
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(done)) return "-";
    if (done < 0) done = 0;
    // done is capped at total and the percentage is floored to two decimals. So 2 of 3 shows
    // 66.66%, and 100% appears only when the transfer is complete.
    const double percent = std::floor(std::min(done, total) / total * 10000) / 100;
    return format("%.2f%%", percent);
}

std::string hoursText(double seconds) {
    // Zero, negative and NaN spans all become 0, which prints 00:00:00.
    if (!(seconds > 0)) seconds = 0;
    // Past a hundred million hours a date in the file is damaged; the text stays bounded.
    if (seconds > 3.6e11) seconds = 3.6e11;
    // Hours do not wrap at 24: 90061 s gives 25:01:01.
    const auto whole = static_cast<int64_t>(seconds);
    return format("%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
}

std::string elapsedText(double seconds) {
    // Less than a second, or NaN, prints "---".
    if (!(seconds >= 1)) return "---";
    if (seconds > 3.6e11) seconds = 3.6e11;
    const auto whole = static_cast<int64_t>(seconds);
    const long long days = whole / 86400;
    // Here hours wrap at 24 and the whole days go in front: 90061 s gives "1d 01:01:01".
    const std::string clock =
        format("%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600 % 24),
               static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    return days > 0 ? format("%lldd ", days) + clock : clock;
}

namespace {

struct Unit {
    double divisor;
    const char* name;
};

// The unit the Manager picks for a size: the largest whose value is at least 1.
Unit unitFor(double bytes) {
    // Steps are powers of 1024 and the thresholds are inclusive, so exactly 1024 bytes is 1.00
    // KiB.
    constexpr double kKi = 1024.0;
    if (bytes >= kKi * kKi * kKi * kKi) return {kKi * kKi * kKi * kKi, "TiB"};
    if (bytes >= kKi * kKi * kKi) return {kKi * kKi * kKi, "GiB"};
    if (bytes >= kKi * kKi) return {kKi * kKi, "MiB"};
    if (bytes >= kKi) return {kKi, "KiB"};
    return {1, "bytes"};
}

bool isSize(double bytes) {
    return std::isfinite(bytes) && bytes >= 0;
}

}  // namespace

std::string sizeText(double bytes) {
    // Negative and non-finite sizes give "-". Plain bytes get no decimals and larger units get
    // two: 1536 gives "1.50 KiB".
    if (!isSize(bytes)) return "-";
    const Unit unit = unitFor(bytes);
    if (unit.divisor == 1) return format("%.0f bytes", bytes);
    return format("%.2f %s", bytes / unit.divisor, unit.name);
}

std::string sizePairText(double done, double total) {
    if (!isSize(total)) return "-";
    // A bad done value counts as 0, so the total still prints.
    if (!isSize(done)) done = 0;
    // The unit is chosen from the total and used for both numbers: 512 of 2048 bytes gives
    // "0.50/2.00 KiB".
    const Unit unit = unitFor(total);
    if (unit.divisor == 1) return format("%.0f/%.0f bytes", done, total);
    return format("%.2f/%.2f %s", done / unit.divisor, total / unit.divisor, unit.name);
}

std::string groupedNumber(double value, int decimals) {
    if (!std::isfinite(value)) return "-";
    // Digits are built from the absolute value, and the sign is decided at the end.
    std::string digits = fixedText(std::fabs(value), decimals);
    const size_t point = digits.find('.');
    size_t integer_end = point == std::string::npos ? digits.size() : point;
    // A comma goes every three digits, counting leftwards from the point. For example, "1234567.5"
    // gets commas at 4 and then 1, giving "1,234,567.5".
    for (size_t at = integer_end; at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    // The minus sign is added only when some digit is nonzero, so a negative value that rounds to
    // zero prints with no sign.
    return (value < 0 && digits.find_first_not_of("0.,") != std::string::npos ? "-" : "") + digits;
}

}  // namespace tovrik

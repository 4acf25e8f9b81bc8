// SPDX-License-Identifier: GPL-3.0-or-later
// What the project, transfer and host views say: the status words as BOINC's own Manager words
// them, and the texts of sizes, durations and credit they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"

namespace tovrik {

// Why a scheduler request is pending, by its sched_rpc_pending code; "Unknown reason" for a
// code the client does not write.
const char* rpcReasonText(int32_t code);

// A project's status items in the Manager's order and words. "Communication deferred" needs
// a running client: the client ignores the deferral when it starts, so for a stopped one the
// failures that caused it are told instead ("backed off after 3 failures").
std::vector<std::string> projectStatusItems(const Project& project,
                                            std::optional<bool> client_running, int64_t now);
// The items joined with ", ".
std::string projectStatusText(const Project& project, std::optional<bool> client_running,
                              int64_t now);

// The percentage of a share over the sum of all attached projects' shares (a sum of 0 counts
// as 1), and the Manager's "100 (66.67%)".
double sharePercent(double share, double total);
std::string shareText(double share, double total);

// A transfer's state: waiting to retry, suspended by the network mode, running, or pending.
enum class TransferState : uint8_t { kRetry, kSuspended, kActive, kPending, kFailed };
const char* transferStateCode(TransferState state);
TransferState transferState(const Transfer& transfer, int32_t network_mode, int64_t now);
// "Upload: retry in 01:02:03", "Download: active", "Upload: suspended - user request", or for
// a transfer that ended in an error "Upload: failed - file not found".
std::string transferStatusText(const Transfer& transfer, int32_t network_mode, int64_t now);
// The meaning of a file's negative status; "error N" for a code not known here.
std::string fileErrorText(int32_t status);
// Bytes done of a transfer: those of the running transfer, else those of the last attempt.
double transferBytesDone(const Transfer& transfer);
// "45.67%": floor(min(done, total) / total * 10000) / 100; "-" without a size.
std::string transferProgressText(double done, double total);

// A duration as total hours, minutes and seconds, "47:12:03" (at least two digits each);
// negative durations count as 0.
std::string hoursText(double seconds);
// Time spent: "---" for none, "01:02:03", or "2d 01:02:03" from a day on.
std::string elapsedText(double seconds);
// A size in binary units: "512 bytes", "1.50 KiB", "3.25 GiB"; "-" when not a size.
std::string sizeText(double bytes);
// A part of a size in the unit the whole chooses: "1.20/3.40 MiB", "512/1000 bytes".
std::string sizePairText(double done, double total);
// A number with thousands separators and the given decimals: "1,234,567.89".
std::string groupedNumber(double value, int decimals);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// A data directory with job logs of several projects and days, for the job log and history
// tests: figures that can be summed by hand, and the faults real logs hold.
#pragma once

#include <cstdint>
#include <string>

#include "test_support.h"

namespace tovrik::testing {

// 2026-12-13T12:00:00Z; with 7 days the window is 2026-12-07 to 2026-12-13 (UTC).
constexpr int64_t kHistoryNow = 1797163200;
constexpr int64_t kWindowStart = 1796601600;  // 2026-12-07T00:00:00Z

// Alpha@Home: one task a second before the window, four in it (one of them with no estimate,
// one with no elapsed time), one the day after it; a garbage line, a name with a space and a
// last line cut short.
inline const std::string kAlphaLog =
    "1796601599 ue 100.000000 ct 90.000000 fe 1000000 nm before_window_0 et 100.000000 es 0\n"
    "1796601600 ue 1000.000000 ct 500.000000 fe 1000000 nm first_second_0 et 1000.000000 es 0\n"
    "1796796000 ue 1000.000000 ct 900.000000 fe 1000000 nm dec09_morning_1 et 2000.000000 es 0\n"
    "this is not a job log line\n"
    "1796839200 ue 0.000000 ct 300.000000 fe 0 nm dec09_evening_0 et 300.000000 es 0\n"
    "1797000000 ue 1.000000 ct 1.000000 fe 1 nm two words et 1.000000 es 0\n"
    "1797163199 ue 4000.000000 ct 1000.000000 fe 1000000 nm no_elapsed_0 et 0.000000 es 0\n"
    "1797206400 ue 10.000000 ct 10.000000 fe 1000000 nm tomorrow_0 et 10.000000 es 0\n"
    "1797100000 ue 3600.000000 ct 12";

// The project without a name: lines of the older layout without an exit status among today's,
// an empty line and a line too long to be read.
inline const std::string kBetaLog =
    "1796904000 ue 500.500000 ct 250.250000 fe 5000 nm old_layout_0 et 500.500000\n"
    "\n" +
    std::string(5000, 'x') +
    "\n"
    "1796907600 ue 400.000000 ct 100.000000 fe 5000 nm new_layout_0 et 200.000000 es 0\n";

// A project no longer in the state file; its second task has an exit status out of range.
inline const std::string kDeltaLog =
    "1797120000 ue 10.000000 ct 5.000000 fe 10 nm delta_a_0 et 10.000000 es 0\n"
    "1797130000 ue 20.000000 ct 10.000000 fe 10 nm delta_b_0 et 20.000000 es 99999999999\n";

inline const std::string kHistoryState =
    "<client_state>\n"
    "<project><master_url>http://alpha.example.org/alpha/</master_url>"
    "<project_name>Alpha@Home</project_name></project>\n"
    "<project><master_url>https://beta.example.net/</master_url>"
    "<project_name></project_name></project>\n"
    "<project><master_url>http://gamma.example.com/</master_url>"
    "<project_name>Gamma</project_name></project>\n"
    "</client_state>\n";

// Writes the state file and the three job logs (Gamma has none).
inline void writeHistoryFixture(const TempDir& dir) {
    dir.write("client_state.xml", kHistoryState);
    dir.write("job_log_alpha.example.org_alpha.txt", kAlphaLog);
    dir.write("job_log_beta.example.net.txt", kBetaLog);
    dir.write("job_log_old.example.com_delta.txt", kDeltaLog);
}

}  // namespace tovrik::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of the disk: BOINC's allowance used up, so that servers refuse work.

#include <string>

#include "core/project_name.h"
#include "core/text_format.h"
#include "views/doctor.h"

namespace tovrik {
namespace {

// Binary megabytes rounded to a whole number: 1048576 bytes give "1 MB".
std::string megabytes(double bytes) {
    return format("%.0f MB", bytes / (1024.0 * 1024.0));
}

}  // namespace

void diskFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    // The servers' own words, whether or not the disk could be measured.
    const LogMessage* needs = nullptr;
    // The newest log message, from any project, whose text holds "more disk space"; the loop stops
    // at the first hit.
    for (auto message = input.log.rbegin(); message != input.log.rend() && !needs; ++message)
        if (message->text.find("more disk space") != std::string::npos) needs = &*message;
    const DiskReport* disk = input.disk;
    // A total of 0 counts as not measured, and then the allowance is never compared.
    const bool measured = disk && disk->usage.total > 0;
    const double used = measured ? disk->usage.used() : 0;
    // Full means BOINC's use has reached the allowance. A full disk is a problem; a server's
    // refusal alone is only a warning.
    const bool full = measured && used >= disk->allowed;
    if (!full && !needs) return;
    Finding finding;
    finding.severity = full ? Severity::kProblem : Severity::kWarning;
    finding.subject = "host";
    finding.sentence = full ? "BOINC's disk allowance is used up: the client still asks for "
                              "work and the servers refuse it."
                            : "A server refused work for want of disk space.";
    if (measured) {
        const DiskPrefs& prefs = disk->prefs.prefs;
        // Shows how the allowance was reached. A max_used_gb of 0 or less is written as "no
        // limit".
        finding.evidence.push_back(format(
            "allowed = min(used + free - %.2f GB, %.0f%% of %s, %s) = %s; used by BOINC: %s",
            prefs.min_free_gb, prefs.max_used_pct, megabytes(disk->usage.total).c_str(),
            prefs.max_used_gb > 0 ? format("%.2f GB", prefs.max_used_gb).c_str() : "no limit",
            megabytes(disk->allowed).c_str(), megabytes(used).c_str()));
        if (!disk->usage.projects.empty()) {
            // The first entry of the usage's projects is reported as the largest. An index outside
            // the model's project list prints "unknown".
            const ProjectUsage& largest = disk->usage.projects.front();
            const std::vector<Project>& projects = input.model->list->projects;
            const std::string name = largest.project < projects.size()
                                         ? projectDisplayName(projects[largest.project])
                                         : std::string("unknown");
            finding.evidence.push_back("largest project: " + name + ", " +
                                       megabytes(largest.bytes));
        }
        if (!disk->usage.complete)
            finding.evidence.push_back("part of the disk could not be measured");
    } else {
        finding.evidence.push_back("the disk could not be measured");
    }
    // The server's message backs either kind of finding.
    if (needs) finding.evidence.push_back(logEvidence(*needs));
    // No tovrik command changes preferences.
    finding.evidence.push_back(
        "raise disk_max_used_gb or disk_max_used_pct in global_prefs_override.xml, or free "
        "space");
    findings.push_back(std::move(finding));
}

}  // namespace tovrik

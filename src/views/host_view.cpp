// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/host_view.h"

#include <ostream>

#include "core/host_words.h"
#include "core/text_format.h"
#include "views/task_table.h"

namespace tovrik {
namespace {

std::string fractionText(double fraction) {
    // Values below 0 or above 1 are shown as "-"; the small slack above 1 lets rounding error
    // through. For example, 0.4567 prints "45.67%".
    if (fraction < 0 || fraction > 1.000001) return "-";
    return format("%.2f%%", fraction * 100);
}

std::string gpuText(const Gpu& gpu) {
    // Reads like "2 × name (type, size)", with "-" for a missing name or type and the size only
    // when it is positive.
    std::string text = format("%d \u00d7 ", gpu.count) + (gpu.name.empty() ? "-" : gpu.name);
    text += " (" + (gpu.type.empty() ? std::string("-") : gpu.type);
    if (gpu.available_ram > 0) text += ", " + sizeText(gpu.available_ram);
    return text + ")";
}

std::string limitsText(const DiskPrefs& prefs) {
    // A zero percentage or gigabyte limit means that limit is off. Gigabytes are turned into bytes
    // with 2^30 before sizeText.
    std::string text = prefs.max_used_pct != 0 ? format("%g%% of the disk", prefs.max_used_pct)
                                               : std::string("no share limit");
    text += prefs.max_used_gb != 0 ? ", at most " + sizeText(prefs.max_used_gb * 1073741824.0)
                                   : ", no size limit";
    return text + ", leave " + sizeText(prefs.min_free_gb * 1073741824.0) + " free";
}

}  // namespace

double uptimeOf(const TaskModel& model) {
    const HostInfo& host = model.list->host;
    // Both conditions are needed: with a stopped, unknown or unstarted client, the previous uptime
    // from the file is used.
    if (model.client_running == true && host.client_start_time > 0)
        return static_cast<double>(model.now) - host.client_start_time;
    return host.previous_uptime;
}

std::vector<std::pair<std::string, std::string>> hostLines(const TaskModel& model,
                                                           const DiskReport& disk) {
    const WorkunitList& list = *model.list;
    const HostInfo& host = list.host;
    // An empty label in a pair marks a section heading for hostText, not a row.
    const auto orDash = [](const std::string& text) { return text.empty() ? "-" : text; };
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back("Host", orDash(host.domain_name));
    lines.emplace_back("CPU", format("%d \u00d7 ", host.p_ncpus) + orDash(host.p_model) +
                                  (host.p_vendor.empty() ? "" : " (" + host.p_vendor + ")"));
    lines.emplace_back("Memory", sizeText(host.m_nbytes) + ", swap " + sizeText(host.m_swap));
    // Without GPUs one "none" line is written; otherwise there is one line per GPU, all under the
    // same label.
    if (host.gpus.empty()) lines.emplace_back("GPUs", "none");
    for (const Gpu& gpu : host.gpus) lines.emplace_back("GPUs", gpuText(gpu));
    lines.emplace_back("OS", orDash(host.os_name) + " " + orDash(host.os_version));
    lines.emplace_back(
        "BOINC", orDash(clientVersionText(list.client)) + " " + orDash(list.client.platform_name));
    lines.emplace_back("Run modes", std::string("CPU ") + runModeName(list.client.run_request) +
                                        ", GPU " + runModeName(list.client.gpu_run_request) +
                                        ", network " + runModeName(list.client.network_request));
    lines.emplace_back("Time", "on " + fractionText(host.on_frac) + ", active " +
                                   fractionText(host.active_frac) + ", GPU active " +
                                   fractionText(host.gpu_active_frac) + ", connected " +
                                   fractionText(host.connected_frac));
    lines.emplace_back("Uptime", elapsedText(uptimeOf(model)) +
                                     (model.client_running == true ? "" : " (when last written)"));
    lines.emplace_back("", "Disk");
    lines.emplace_back("used by BOINC", sizeText(disk.split.used_by_boinc));
    lines.emplace_back("free, available to BOINC", sizeText(disk.split.free_for_boinc));
    lines.emplace_back("free, not available to BOINC", sizeText(disk.split.free_not_for_boinc));
    lines.emplace_back("used by other programs", sizeText(disk.split.used_by_others));
    lines.emplace_back("total", sizeText(disk.usage.total));
    lines.emplace_back("allowed to BOINC", sizeText(disk.allowed));
    lines.emplace_back(
        "preferences",
        limitsText(disk.prefs.prefs) +
            (disk.prefs.venue.empty() ? std::string() : ", venue " + disk.prefs.venue));
    // The note says the sizes are lower bounds when some folders were unreadable.
    if (!disk.usage.complete)
        lines.emplace_back("note", "some folders could not be read: sizes are too small");
    lines.emplace_back("", "Disk usage by project");
    for (const ProjectUsage& usage : disk.usage.projects)
        lines.emplace_back(orDash(model.project_names[usage.project]), sizeText(usage.bytes));
    lines.emplace_back("BOINC itself", sizeText(disk.usage.boinc));
    return lines;
}

std::vector<std::string> hostText(const TaskModel& model, const DiskReport& disk) {
    const auto lines = hostLines(model, disk);
    size_t label_width = 0;
    // Widths are measured in display columns, so labels with multibyte characters still line up.
    for (const auto& [label, value] : lines)
        label_width = std::max(label_width, displayWidth(label));
    std::vector<std::string> text;
    for (const auto& [label, value] : lines) {
        if (label.empty()) {
            // Each heading after the first is preceded by a blank line.
            if (!text.empty()) text.emplace_back();
            text.push_back(value);
        } else {
            // Pads every label to the widest one and adds two more spaces before the value.
            text.push_back(label + std::string(label_width - displayWidth(label) + 2, ' ') + value);
        }
    }
    return text;
}

void printHostView(std::ostream& out, const TaskModel& model, const DiskReport& disk) {
    for (const std::string& line : hostText(model, disk)) out << line << "\n";
}

}  // namespace tovrik

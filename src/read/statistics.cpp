// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/statistics.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>

#include "core/numbers.h"
#include "core/project_name.h"
#include "read/files.h"
#include "read/small_xml.h"

namespace tovrik {
namespace {

// Reads the client's credit history files, the statistics_*.xml files of a directory, into one
// ProjectCredit each, whose daily entries are sorted by UTC midnight with at most one entry per
// day. readCredit pairs each project of the state file with the file whose name the client derives
// from its master URL, and appends the unclaimed files after them. Unreadable files and damaged
// entries become warnings instead of stopping the read. creditGains turns a project's daily totals
// into gains per day, for the last day and over about a week, measured against the day starts that
// utcDays builds.
constexpr std::string_view kPrefix = "statistics_";
constexpr std::string_view kSuffix = ".xml";
constexpr int64_t kDay = 86400;
// A file whose oldest entry is this much older than its newest has been trimmed, and that
// entry may carry the values of an older day under the cutoff's date.
constexpr int64_t kRedatedAge = 30 * kDay;

// A child that is present but holds no finite number gives nullopt, and the caller then drops the
// whole entry.
std::optional<double> numberOf(const xmlNode* entry, std::string_view name) {
    const xmlNode* node = childNamed(entry, name);
    if (!node) return 0.0;  // the client writes all four; a missing one reads as 0, as it would
    const double value = leadingDouble(elementText(node));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<std::string> statisticsFiles(const std::string& directory) {
    return namesIn(directory, kPrefix, kSuffix);
}

// A file name as views may show it: the client writes only ASCII into these names.
std::string shownName(std::string_view name) {
    std::string shown;
    for (const char c : name) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return shown;
}

// This binary search needs days sorted ascending with one entry per day, as statisticsOf builds
// them. It gives null unless an entry sits exactly on that day.
const CreditDay* entryOn(const ProjectCredit& credit, int64_t day) {
    const auto found =
        std::lower_bound(credit.days.begin(), credit.days.end(), day,
                         [](const CreditDay& entry, int64_t at) { return entry.day < at; });
    return found != credit.days.end() && found->day == day ? &*found : nullptr;
}

// Only a file's oldest entry is suspect, and only when the file spans at least 30 days. For
// example, entries from day 10 to day 40 make day 10 unusable as the base of a gain.
bool mayBeRedated(const ProjectCredit& credit, const CreditDay* entry) {
    return entry == &credit.days.front() && credit.days.size() > 1 &&
           credit.days.back().day - credit.days.front().day >= kRedatedAge;
}

double totalOf(const CreditDay& entry, bool host) {
    return host ? entry.host_total : entry.user_total;
}

// A null document or a root other than project_statistics gives an empty credit with nothing
// dropped.
ProjectCredit statisticsOf(const XmlDoc& doc) {
    ProjectCredit credit;
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isElement(root, "project_statistics")) return credit;
    credit.master_url = elementText(childNamed(root, "master_url"));
    // Keying by midnight sorts the entries, and of two entries on one UTC day the later one in the
    // file wins.
    std::map<int64_t, CreditDay> days;
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (!isElement(entry, "daily_statistics")) continue;
        const xmlNode* day_node = childNamed(entry, "day");
        const double day = day_node ? leadingDouble(elementText(day_node)) : NAN;
        const auto user_total = numberOf(entry, "user_total_credit");
        const auto user_average = numberOf(entry, "user_expavg_credit");
        const auto host_total = numberOf(entry, "host_total_credit");
        const auto host_average = numberOf(entry, "host_expavg_credit");
        // Days from 1970 on and before the year 5000: a damaged day beyond is no day.
        if (!std::isfinite(day) || day < kDay || day > 1e11 || !user_total || !user_average ||
            !host_total || !host_average) {
            ++credit.dropped;
            continue;
        }
        // The client writes UTC midnights; anything else is placed on its UTC day.
        const int64_t whole = truncateToInt64(day);
        // This floors to the day's midnight. For example, 90000 becomes 90000 - 3600 = 86400, and
        // a fractional day has already been truncated.
        const int64_t midnight = whole - ((whole % kDay) + kDay) % kDay;
        days[midnight] = {midnight, *user_total, *user_average, *host_total, *host_average};
    }
    for (const auto& [day, entry] : days) credit.days.push_back(entry);
    return credit;
}

}  // namespace

ProjectCredit parseStatistics(std::string_view bytes) {
    std::string error;
    return statisticsOf(parseSmallXml(bytes, error));
}

// A file that fails to parse or has another root element is reported in warnings and skipped.
CreditRead readCredit(const std::string& directory, const std::vector<Project>& projects) {
    CreditRead read;
    std::vector<ProjectCredit> found;
    for (const std::string& name : statisticsFiles(directory)) {
        std::string error;
        const XmlDoc doc = readSmallXml(directory + "/" + name, error);
        if (!doc) {
            read.warnings.push_back(shownName(name) + ": " + error);
            continue;
        }
        if (!isElement(xmlDocGetRootElement(doc.get()), "project_statistics")) {
            read.warnings.push_back(shownName(name) + ": no <project_statistics>: not read");
            continue;
        }
        ProjectCredit credit = statisticsOf(doc);
        credit.file_name = shownName(name);
        if (credit.dropped > 0)
            read.warnings.push_back(credit.file_name + ": " + std::to_string(credit.dropped) +
                                    " entries without a day or with a number that is none were "
                                    "left out");
        found.push_back(std::move(credit));
    }
    // Projects by the state file: the file the client would write for each.
    std::unordered_set<size_t> claimed;
    // Each file serves at most one project, and the first unclaimed file with the expected name is
    // taken. A second project that maps to the same name lands in without.
    for (const Project& project : projects) {
        const std::string file =
            std::string(kPrefix) + escapeProjectUrl(project.master_url) + std::string(kSuffix);
        bool have = false;
        for (size_t i = 0; i < found.size(); ++i) {
            if (claimed.count(i) || found[i].file_name != file) continue;
            claimed.insert(i);
            found[i].project = projectDisplayName(project);
            read.projects.push_back(found[i]);
            have = true;
            break;
        }
        if (!have) read.without.push_back(projectDisplayName(project));
    }
    // Files that no project claimed are still listed, named by their master_url or, when that is
    // empty, by their file name.
    for (size_t i = 0; i < found.size(); ++i) {
        if (claimed.count(i)) continue;
        ProjectCredit& credit = found[i];
        credit.project = credit.master_url.empty() ? credit.file_name : credit.master_url;
        read.projects.push_back(std::move(credit));
    }
    return read;
}

// per_day has one slot per day start. A slot holds a gain only when that day and the day before
// both have entries; for example, totals of 100 then 130 give 30.
Gains creditGains(const ProjectCredit& credit, const std::vector<int64_t>& day_starts, bool host) {
    Gains gains;
    for (const int64_t day : day_starts) {
        const CreditDay* entry = entryOn(credit, day);
        const CreditDay* before = entryOn(credit, day - kDay);
        if (entry && before && !mayBeRedated(credit, before))
            gains.per_day.emplace_back(totalOf(*entry, host) - totalOf(*before, host));
        else
            gains.per_day.emplace_back(std::nullopt);
    }
    // today is the gain of the last day start, so day_starts must end on the current day.
    if (!day_starts.empty()) gains.today = gains.per_day.back();
    if (!credit.days.empty() && !day_starts.empty()) {
        // The base is the latest entry at or before one week before the last day start, falling
        // back to the oldest entry. When the base is the newest entry itself, no week gain is
        // given.
        const int64_t from = day_starts.back() - 7 * kDay;
        const CreditDay* base = &credit.days.front();
        for (const CreditDay& entry : credit.days)
            if (entry.day <= from) base = &entry;
        if (base != &credit.days.back()) {
            gains.week = totalOf(credit.days.back(), host) - totalOf(*base, host);
            gains.week_from = base->day;
        }
    }
    return gains;
}

std::vector<int64_t> utcDays(int64_t now, int days) {
    // Floor modulo keeps negative times on their UTC day, so now = -1 gives today = -86400. Starts
    // run oldest first: days = 3 gives today minus two days, today minus one day, then today, and
    // days <= 0 gives none.
    const int64_t today = now - ((now % kDay) + kDay) % kDay;
    std::vector<int64_t> starts;
    for (int back = days - 1; back >= 0; --back) starts.push_back(today - back * kDay);
    return starts;
}

}  // namespace tovrik

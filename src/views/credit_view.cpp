// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/credit_view.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/text_format.h"

namespace tovrik {
namespace {

using Json = nlohmann::ordered_json;

// A time as a UTC date "YYYY-MM-DD"; "?" when gmtime_r fails.
std::string utcDate(int64_t time) {
    const auto value = static_cast<time_t>(time);
    struct tm date {};
    if (!gmtime_r(&value, &date)) return "?";
    return format("%04lld-%02d-%02d", date.tm_year + 1900LL, date.tm_mon + 1, date.tm_mday);
}

// Two decimals, or "-" for a gap.
std::string amount(const std::optional<double>& value) {
    return value ? fixedText(*value, 2) : "-";
}

// A gap becomes JSON null rather than 0, so a reader can tell a day without data from a day
// without gain.
Json orNull(const std::optional<double>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Pairs each day start with its gain only as far as the shorter of the two vectors reaches, then
// prints the title and the chart rows.
void chart(std::ostream& out, const std::string& title,
           const std::vector<std::optional<double>>& gains, const std::vector<int64_t>& day_starts,
           const ChartStyle& style) {
    std::vector<ChartDay> days;
    for (size_t i = 0; i < day_starts.size() && i < gains.size(); ++i)
        days.push_back({day_starts[i], gains[i]});
    out << "\n" << title << ": host credit gained per day (UTC)\n";
    for (const std::string& row : drawDayChart(days, style)) out << row << "\n";
}

// ordered_json keeps the keys in the order they are set here. last_7_days_from is null when the
// gains give no start for the week.
Json gainsJson(const Gains& gains, const std::vector<int64_t>& day_starts) {
    Json object;
    object["today"] = orNull(gains.today);
    object["last_7_days"] = orNull(gains.week);
    object["last_7_days_from"] = gains.week_from ? Json(utcDate(*gains.week_from)) : Json(nullptr);
    Json days = Json::array();
    for (size_t i = 0; i < day_starts.size() && i < gains.per_day.size(); ++i)
        days.push_back(orNull(gains.per_day[i]));
    object["per_day"] = std::move(days);
    return object;
}

}  // namespace

// A day stays empty until some project has a gain for it, and from then on gains add up. Gains of
// 2.5 and none give 2.5; none and none stay a gap.
std::vector<std::optional<double>> totalGains(const CreditRead& credit,
                                              const std::vector<int64_t>& day_starts, bool host) {
    std::vector<std::optional<double>> total(day_starts.size());
    for (const ProjectCredit& project : credit.projects) {
        const Gains gains = creditGains(project, day_starts, host);
        for (size_t i = 0; i < total.size(); ++i)
            if (gains.per_day[i]) total[i] = total[i].value_or(0) + *gains.per_day[i];
    }
    return total;
}

void printCredit(std::ostream& out, const CreditRead& credit,
                 const std::vector<int64_t>& day_starts, const ChartStyle& style) {
    // With neither projects with statistics nor projects without, one explanatory line replaces
    // the table.
    if (credit.projects.empty() && credit.without.empty()) {
        out << "no credit statistics: the client writes them after a project's scheduler replies\n";
        return;
    }
    // 7 is the width of the "Project" heading, so the first column is never narrower than its
    // header.
    size_t name = 7;
    for (const ProjectCredit& project : credit.projects)
        name = std::max(name, project.project.size());
    for (const std::string& project : credit.without) name = std::max(name, project.size());
    if (credit.projects.size() > 1) name = std::max(name, std::string_view("All projects").size());
    // Pads the name to the column width, then right-aligns each cell in 14 columns. A cell of 12
    // characters or more gets just two blanks before it and pushes the cells after it to the
    // right.
    const auto row = [&](const std::string& project, const std::vector<std::string>& cells) {
        std::string line =
            project + std::string(name > project.size() ? name - project.size() : 0, ' ');
        for (const std::string& cell : cells)
            line += std::string(cell.size() < 12 ? 14 - cell.size() : 2, ' ') + cell;
        out << line << "\n";
    };
    out << "Credit from the statistics files, days in UTC; gains of the host's credit\n\n";
    row("Project", {"User total", "User average", "Host total", "Host average", "Today", "7 days"});
    std::optional<double> today_all, week_all;
    // Sums over the newest entry of each project: user total, user average, host total and host
    // average, in that order.
    double totals[4] = {0, 0, 0, 0};
    for (const ProjectCredit& project : credit.projects) {
        // A project without entries gets a single cell and stays out of the sums and the charts.
        if (project.days.empty()) {
            row(project.project, {"no entries"});
            continue;
        }
        const CreditDay& last = project.days.back();
        // These are host gains, the same series that is charted below.
        const Gains gains = creditGains(project, day_starts, true);
        row(project.project, {fixedText(last.user_total, 2), fixedText(last.user_average, 2),
                              fixedText(last.host_total, 2), fixedText(last.host_average, 2),
                              amount(gains.today), amount(gains.week)});
        totals[0] += last.user_total, totals[1] += last.user_average;
        totals[2] += last.host_total, totals[3] += last.host_average;
        // The combined gains stay a gap until some project has one, so the total row shows "-"
        // when no project has.
        if (gains.today) today_all = today_all.value_or(0) + *gains.today;
        if (gains.week) week_all = week_all.value_or(0) + *gains.week;
    }
    for (const std::string& project : credit.without) row(project, {"no statistics yet"});
    // The total row and the combined chart appear only with two projects or more.
    if (credit.projects.size() > 1)
        row("All projects",
            {fixedText(totals[0], 2), fixedText(totals[1], 2), fixedText(totals[2], 2),
             fixedText(totals[3], 2), amount(today_all), amount(week_all)});
    // creditGains is computed again here for each project's per-day chart.
    for (const ProjectCredit& project : credit.projects)
        if (!project.days.empty())
            chart(out, project.project, creditGains(project, day_starts, true).per_day, day_starts,
                  style);
    if (credit.projects.size() > 1)
        chart(out, "All projects", totalGains(credit, day_starts, true), day_starts, style);
    // The note explains the open base line and only matters when there are days to chart.
    if (!day_starts.empty())
        out << "\nA day without a bar or base line had no entry, or none the day before.\n";
}

void printCreditJson(std::ostream& out, const CreditRead& credit,
                     const std::vector<int64_t>& day_starts) {
    Json document;
    document["days"] = Json::array();
    for (const int64_t day : day_starts) document["days"].push_back(utcDate(day));
    document["projects"] = Json::array();
    for (const ProjectCredit& project : credit.projects) {
        Json object;
        object["project"] = project.project;
        // An empty master URL is written as null rather than as an empty string.
        object["project_url"] =
            project.master_url.empty() ? Json(nullptr) : Json(project.master_url);
        object["statistics_file"] = project.file_name;
        if (project.days.empty()) {
            object["last_day"] = nullptr;
        } else {
            const CreditDay& last = project.days.back();
            object["last_day"] = utcDate(last.day);
            object["user_total_credit"] = last.user_total;
            object["user_expavg_credit"] = last.user_average;
            object["host_total_credit"] = last.host_total;
            object["host_expavg_credit"] = last.host_average;
        }
        // Both the host's and the user's gains go out, each over the same days asked.
        object["host_gain"] = gainsJson(creditGains(project, day_starts, true), day_starts);
        object["user_gain"] = gainsJson(creditGains(project, day_starts, false), day_starts);
        Json entries = Json::array();
        for (const CreditDay& day : project.days) {
            Json entry;
            entry["day"] = utcDate(day.day);
            entry["unix"] = day.day;
            entry["user_total_credit"] = day.user_total;
            entry["user_expavg_credit"] = day.user_average;
            entry["host_total_credit"] = day.host_total;
            entry["host_expavg_credit"] = day.host_average;
            entries.push_back(std::move(entry));
        }
        object["entries"] = std::move(entries);
        document["projects"].push_back(std::move(object));
    }
    document["without_statistics"] = credit.without;
    Json total = Json::array();
    // The combined per-day series uses host gains only, the same as the combined chart.
    for (const auto& gain : totalGains(credit, day_starts, true)) total.push_back(orNull(gain));
    document["host_gain_per_day"] = std::move(total);
    // Indent of two, UTF-8 written as is, and invalid UTF-8 in a name replaced rather than making
    // dump throw.
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace tovrik

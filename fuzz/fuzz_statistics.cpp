// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a statistics file: entries sorted, one a day, every number finite; the
// gains worked out over a window of days, printed with the chart and as JSON (which must parse).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "read/statistics.h"
#include "scratch_dir.h"
#include "views/credit_view.h"

namespace {

void check(bool holds) {
    if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::failOnLibraryMessages();
    tovrik::ProjectCredit credit =
        tovrik::parseStatistics(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < credit.days.size(); ++i) {
        const tovrik::CreditDay& day = credit.days[i];
        check(day.day % 86400 == 0 && day.day > 0);
        check(i == 0 || credit.days[i - 1].day < day.day);
        for (const double value :
             {day.user_total, day.user_average, day.host_total, day.host_average})
            check(std::isfinite(value));
    }
    credit.project = "fuzz";
    tovrik::CreditRead read;
    read.projects.push_back(credit);
    read.projects.push_back(credit);
    const int days = size == 0 ? 30 : 1 + data[size - 1] % 60;
    const int64_t now = credit.days.empty() ? 1797163200 : credit.days.back().day + 3600;
    const auto starts = tovrik::utcDays(now, days);
    const tovrik::Gains gains = tovrik::creditGains(credit, starts, true);
    check(gains.per_day.size() == starts.size());
    std::ostringstream text, json;
    tovrik::ChartStyle style;
    style.height = 1 + (size == 0 ? 0 : data[0] % 12);
    style.blocks = size % 2 == 0;
    tovrik::printCredit(text, read, starts, style);
    tovrik::printCreditJson(json, read, starts);
    check(nlohmann::json::accept(json.str()));
    return 0;
}

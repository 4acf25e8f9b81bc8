// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the client's job logs line by line, and finding them in the data directory.

#include "read/job_log.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "core/project_name.h"
#include "core/text_mend.h"
#include "read/files.h"

namespace tovrik {
namespace {

constexpr std::string_view kPrefix = "job_log_";
constexpr std::string_view kSuffix = ".txt";
constexpr size_t kReadSize = 1 << 16;

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline void skipBlanks(std::string_view& rest) {
    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    rest.remove_prefix(start);
}

// The next field, a run of bytes other than blanks; rest keeps what follows it.
inline std::string_view nextToken(std::string_view& rest) {
    skipBlanks(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// Whether the next field is the two-letter key; it is then taken from rest.
inline bool readKey(std::string_view& rest, const char (&key)[3]) {
    skipBlanks(rest);
    if (rest.size() < 2 || rest[0] != key[0] || rest[1] != key[1] ||
        (rest.size() > 2 && !isBlank(rest[2])))
        return false;
    rest.remove_prefix(2);
    return true;
}

// Powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The next field as a number as "%f" and "%.0f" print it: an optional minus, digits, and
// optionally a point with more digits. No exponent, "inf" or "nan": the client never writes
// them. Out of range it saturates at the largest finite value (or becomes 0 when too small).
// Read in one pass, as a log of a million lines holds five million of them.
bool readDecimal(std::string_view& rest, double& value) {
    skipBlanks(rest);
    const char* const start = rest.data();
    const char* const end = start + rest.size();
    const char* p = start;
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* const whole = p;
    uint64_t mantissa = 0;  // wraps past 19 digits, and is then not used
    while (p != end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    const char* const point = p;
    if (point == whole) return false;
    size_t fraction = 0;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && isDigit(*p))
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
        fraction = static_cast<size_t>(p - point - 1);
        if (fraction == 0) return false;
    }
    if (p != end && !isBlank(*p)) return false;
    rest.remove_prefix(static_cast<size_t>(p - start));
    // Up to 15 digits the digits and the power of ten are exact doubles, and their quotient is
    // the correctly rounded value: the usual case, which needs no general conversion.
    if (static_cast<size_t>(point - whole) + fraction <= 15) {
        value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
        if (negative) value = -value;
        return true;
    }
    const auto [ptr, error] = std::from_chars(start, p, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        const bool large =
            std::string_view(whole, static_cast<size_t>(point - whole)).find_first_not_of('0') !=
            std::string_view::npos;
        value = large ? DBL_MAX : 0.0;
        if (negative) value = -value;
        return true;
    }
    return error == std::errc{} && ptr == p;
}

// An integer as "%d" prints it, saturated at the limits of int32.
bool parseInteger(std::string_view token, int32_t& value) {
    const bool negative = !token.empty() && token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    const auto [ptr, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = negative ? INT32_MIN : INT32_MAX;
        return true;
    }
    return error == std::errc{};
}

int64_t saturatedSeconds(double value) {
    // 2^63 is the first double beyond int64; truncation toward zero below it.
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// A key followed by a number.
inline bool keyedDecimal(std::string_view& rest, const char (&key)[3], double& value) {
    return readKey(rest, key) && readDecimal(rest, value);
}

void readLine(JobLogScan& scan, std::string_view line, bool complete, const JobLogVisitor& visit) {
    if (const auto entry = parseJobLogLine(line, complete)) {
        scan.entries = saturatingIncrement(scan.entries);
        visit(*entry);
    } else {
        scan.skipped = saturatingIncrement(scan.skipped);
    }
}

// A file name as views may show it. The client writes only ASCII letters, digits, '.', '-'
// and '_' into these names; anything else, a control byte above all, is shown as U+FFFD.
std::string shownFileName(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        if (c >= 0x20 && c < 0x7F)
            shown += c;
        else
            shown += kReplacementCharacter;
    }
    return shown;
}

// The job log names the directory lists, sorted; none when it cannot be listed.
std::vector<std::string> listJobLogs(const std::string& directory) {
    return namesIn(directory, kPrefix, kSuffix);
}

}  // namespace

std::optional<JobLogEntry> parseJobLogLine(std::string_view line, bool complete) {
    JobLogEntry entry;
    std::string_view rest = line;
    double finished = 0;
    if (!readDecimal(rest, finished)) return std::nullopt;
    entry.finished = saturatedSeconds(finished);
    if (!keyedDecimal(rest, "ue", entry.estimate) || !keyedDecimal(rest, "ct", entry.cpu) ||
        !keyedDecimal(rest, "fe", entry.fpops) || !readKey(rest, "nm"))
        return std::nullopt;
    entry.name = nextToken(rest);
    if (entry.name.empty() || !keyedDecimal(rest, "et", entry.elapsed)) return std::nullopt;
    skipBlanks(rest);
    if (rest.empty()) {
        if (!complete) return std::nullopt;  // the older layout, or today's cut short
    } else if (!readKey(rest, "es") || !parseInteger(nextToken(rest), entry.exit_status)) {
        return std::nullopt;
    }
    if (!nextToken(rest).empty()) return std::nullopt;
    return entry;
}

void scanJobLog(JobLogScan& scan, std::string_view piece, const JobLogVisitor& visit) {
    while (!piece.empty()) {
        const void* feed = std::memchr(piece.data(), '\n', piece.size());
        if (!feed) {
            if (scan.overlong) return;
            if (scan.partial.size() + piece.size() > kMaxJobLogLine) {
                scan.overlong = true;
                scan.partial.clear();
            } else {
                scan.partial.append(piece);
            }
            return;
        }
        const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - piece.data());
        const std::string_view line = piece.substr(0, length);
        if (scan.overlong || scan.partial.size() + length > kMaxJobLogLine) {
            scan.skipped = saturatingIncrement(scan.skipped);
        } else if (scan.partial.empty()) {
            readLine(scan, line, true, visit);  // the usual case: the line lies in the piece
        } else {
            scan.partial.append(line);
            readLine(scan, scan.partial, true, visit);
        }
        scan.overlong = false;
        scan.partial.clear();
        piece.remove_prefix(length + 1);
    }
}

void finishJobLog(JobLogScan& scan, const JobLogVisitor& visit) {
    if (scan.overlong)
        scan.skipped = saturatingIncrement(scan.skipped);
    else if (!scan.partial.empty())
        readLine(scan, scan.partial, false, visit);
    scan.overlong = false;
    scan.partial.clear();
}

JobLogRead readJobLogFile(const std::string& path, const JobLogVisitor& visit) {
    JobLogRead result;
    const Fd file(openRegularFile(path));
    if (file.fd < 0) {
        struct stat status {};
        const bool regular = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        result.status = regular ? JobLogStatus::kUnreadable : JobLogStatus::kMissing;
        return result;
    }
    JobLogScan scan;
    const auto buffer = std::make_unique<char[]>(kReadSize);
    for (;;) {
        const ssize_t got = read(file.fd, buffer.get(), kReadSize);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end, or a read error: what was read stands
        scanJobLog(scan, std::string_view(buffer.get(), static_cast<size_t>(got)), visit);
    }
    finishJobLog(scan, visit);
    result.status = JobLogStatus::kRead;
    result.entries = scan.entries;
    result.skipped = scan.skipped;
    return result;
}

std::string jobLogFileName(std::string_view master_url) {
    return std::string(kPrefix) + escapeProjectUrl(master_url) + std::string(kSuffix);
}

std::vector<JobLogSource> findJobLogs(const std::string& directory,
                                      const std::vector<Project>& projects) {
    std::vector<JobLogSource> sources;
    std::unordered_set<std::string> claimed;
    for (const Project& project : projects) {
        std::string file_name = jobLogFileName(project.master_url);
        // Two URLs may escape alike (http and https); the client then writes one file too.
        if (!claimed.insert(file_name).second) continue;
        sources.push_back({projectDisplayName(project), project.master_url, std::move(file_name)});
    }
    for (std::string& name : listJobLogs(directory))
        if (!claimed.count(name)) sources.push_back({shownFileName(name), "", std::move(name)});
    return sources;
}

std::vector<JobLogTotals> jobLogTotals(const std::string& directory,
                                       const std::vector<Project>& projects, uint64_t& skipped) {
    std::vector<JobLogTotals> all;
    for (const JobLogSource& source : findJobLogs(directory, projects)) {
        JobLogTotals totals{source.project, 0, 0, 0};
        const JobLogRead read =
            readJobLogFile(directory + "/" + source.file_name, [&totals](const JobLogEntry& entry) {
                totals.tasks = saturatingIncrement(totals.tasks);
                totals.elapsed_seconds = saturatingAdd(totals.elapsed_seconds, entry.elapsed);
                totals.cpu_seconds = saturatingAdd(totals.cpu_seconds, entry.cpu);
            });
        if (read.status != JobLogStatus::kRead) continue;
        skipped = saturatingAdd(skipped, read.skipped);
        all.push_back(std::move(totals));
    }
    return all;
}

}  // namespace tovrik

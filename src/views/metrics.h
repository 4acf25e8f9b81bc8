// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics for Prometheus: what one reading of the data directory says, in the text
// exposition format 0.0.4, as node_exporter's textfile collector and promtool read it.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"
#include "core/task_query.h"
#include "read/job_log.h"

namespace tovrik {

// The building blocks, for every family alike. A family's "# HELP" and "# TYPE" lines come
// once, right before its samples, and a sample's labels are never the same twice in a family.
struct MetricLabel {
    std::string_view name;
    std::string_view value;  // any text: it is escaped and made valid UTF-8 when written
};

// The "# HELP" and "# TYPE" lines that open a family. type: "gauge", "counter", ...
void printMetricFamily(std::ostream& out, std::string_view name, std::string_view type,
                       std::string_view help);

// One sample: name{label="value",...} value.
void printMetricSample(std::ostream& out, std::string_view name,
                       std::initializer_list<MetricLabel> labels, double value);

// A label value as it stands between the quotes: backslash, double quote and line feed
// escaped, and every byte that is not part of valid UTF-8 replaced with U+FFFD.
std::string escapeLabelValue(std::string_view value);

// A value as the shortest text that reads back as the same double, whole numbers in full;
// "NaN", "+Inf", "-Inf".
std::string metricValue(double value);

// The families of one reading of the state file: the client's lockfile and run modes, the
// tasks per project and status (zeros for every status of every project, so no series
// vanishes), the late tasks, each task that holds a slot, the projects' next deadlines and
// when the state file was written. Only the tasks and projects the query's project keeps.
void printTaskMetrics(std::ostream& out, const TaskModel& model, const TaskQuery& query,
                      std::optional<double> state_file_modified);

// The counters over the whole job log of each project: tasks finished, their elapsed and CPU
// seconds. Job logs only grow, so rate() over them gives the work done per day. Totals of the
// same shown name are one series.
void printJobLogMetrics(std::ostream& out, const std::vector<JobLogTotals>& totals);

// tovrik_read_success: 1 after a reading, 0 when the state file could not be read (the
// families of the reading are then left out).
void printReadSuccess(std::ostream& out, bool success);

}  // namespace tovrik

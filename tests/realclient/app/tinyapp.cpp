// SPDX-License-Identifier: GPL-3.0-or-later
// tinyapp: a small real BOINC application for end-to-end tests against a real client.
//
// Built twice from this file (see the Makefile):
//   TINYAPP_SETI=1  SETI@home-style: reads its input through the logical name "work_unit.sah" and,
//                   at each checkpoint, rewrites "state.sah" in its slot with a <prog>%.8f</prog>
//                   line.
//   TINYAPP_SETI=0  plain, like today's project apps: reads "in", writes nothing of its own but its
//                   output "out" (which also carries its checkpoint).
//
// Input file, one "key value" per line:
//   seconds 600    length of the work, in seconds of busy computation (wall clock, so the
//                  progress rate does not depend on how many tasks share a core)
//   exit_code 0    status handed to boinc_finish() at the end; non-zero makes a compute error
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "boinc_api.h"
#include "filesys.h"

#ifndef TINYAPP_SETI
#define TINYAPP_SETI 0
#endif

namespace {

// One unit of work lasts this long; the progress advances by one unit at a time.
constexpr double kUnitSeconds = 0.05;

#if TINYAPP_SETI
constexpr const char* kInputName = "work_unit.sah";
constexpr const char* kOutputName = "result.sah";
constexpr const char* kStateFile = "state.sah";  // the slot's own file, not resolved
#else
constexpr const char* kInputName = "in";
constexpr const char* kOutputName = "out";
#endif

struct Job {
    double seconds = 60;
    int exit_code = 0;
};

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool readJob(Job& job) {
    char path[1024];
    if (boinc_resolve_filename(kInputName, path, sizeof path) != 0) return false;
    FILE* f = boinc_fopen(path, "r");
    if (!f) return false;
    char key[64];
    double value = 0;
    while (fscanf(f, "%63s %lf", key, &value) == 2) {
        if (strcmp(key, "seconds") == 0) job.seconds = value;
        if (strcmp(key, "exit_code") == 0) job.exit_code = static_cast<int>(value);
    }
    fclose(f);
    return true;
}

// Busy work for one unit; the result is kept so the compiler cannot drop the loop.
double workUnit(double seed) {
    const double end = monotonicNow() + kUnitSeconds;
    double x = seed;
    while (monotonicNow() < end) {
        for (int i = 0; i < 2000; ++i) x = std::sin(x) * 0.5 + std::cos(x * 1.0001) + 1e-9;
    }
    return x;
}

#if TINYAPP_SETI
// Rewritten in place (truncated first) as SETI@home did, so a reader can catch it half written.
void writeCheckpoint(long done, long total, double sum) {
    FILE* f = boinc_fopen(kStateFile, "w");
    if (!f) return;
    double prog = static_cast<double>(done) / total;
    if (prog > 0.9999999) prog = 0.9999999;
    fprintf(f, "<ncfft>264</ncfft>\n<cr>1.000000e+00</cr>\n<fl>%ld</fl>\n", total);
    fprintf(f, "<done>%ld</done>\n<prog>%.8f</prog>\n", done, prog);
    fprintf(f, "<sum>%.17g</sum>\n<bs_power>0</bs_power>\n", sum);
    fclose(f);
}

long readCheckpoint(double& sum) {
    FILE* f = boinc_fopen(kStateFile, "r");
    if (!f) return 0;
    long done = 0;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        sscanf(line, "<done>%ld</done>", &done);
        sscanf(line, "<sum>%lf</sum>", &sum);
    }
    fclose(f);
    return done;
}
#else
// The plain app keeps its checkpoint in its output file, the only file it writes.
void writeCheckpoint(long done, long total, double sum) {
    char path[1024];
    if (boinc_resolve_filename(kOutputName, path, sizeof path) != 0) return;
    FILE* f = boinc_fopen(path, "w");
    if (!f) return;
    fprintf(f, "done %ld of %ld\nsum %.17g\n", done, total, sum);
    fclose(f);
}

long readCheckpoint(double& sum) {
    char path[1024];
    if (boinc_resolve_filename(kOutputName, path, sizeof path) != 0) return 0;
    FILE* f = boinc_fopen(path, "r");
    if (!f) return 0;
    long done = 0, total = 0;
    if (fscanf(f, "done %ld of %ld\nsum %lf", &done, &total, &sum) < 2) done = 0;
    fclose(f);
    return done;
}
#endif

void writeOutput(long total, double sum) {
    char path[1024];
    if (boinc_resolve_filename(kOutputName, path, sizeof path) != 0) return;
    FILE* f = boinc_fopen(path, "w");
    if (!f) return;
    fprintf(f, "done %ld of %ld\nsum %.17g\nfinished\n", total, total, sum);
    fclose(f);
}

}  // namespace

int main() {
    if (boinc_init() != 0) return 1;
    Job job;
    if (!readJob(job)) {
        fprintf(stderr, "tinyapp: cannot read input %s\n", kInputName);
        boinc_finish(1);
    }
    long total = static_cast<long>(std::lround(job.seconds / kUnitSeconds));
    if (total < 1) total = 1;
    double sum = 0;
    long done = readCheckpoint(sum);
    if (done > total) done = total;
    fprintf(stderr, "tinyapp: %ld/%ld units done at start\n", done, total);

    while (done < total) {
        sum += workUnit(sum + done);
        ++done;
        boinc_fraction_done(static_cast<double>(done) / total);
        if (boinc_time_to_checkpoint()) {
            writeCheckpoint(done, total, sum);
            boinc_checkpoint_completed();
        }
    }
    writeOutput(total, sum);
    fprintf(stderr, "tinyapp: finished, exit code %d\n", job.exit_code);
    boinc_fraction_done(1.0);
    boinc_finish(job.exit_code);
    return 0;  // not reached: boinc_finish exits
}

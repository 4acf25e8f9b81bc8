// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/driver.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/action_client.h"
#include "cli/actions.h"
#include "cli/credit_command.h"
#include "cli/doctor_command.h"
#include "cli/history_command.h"
#include "cli/host_commands.h"
#include "cli/log_command.h"
#include "cli/metrics_command.h"
#include "cli/options.h"
#include "core/task.h"
#include "core/task_query.h"
#include "core/timefmt.h"
#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/datadir.h"
#include "tui/monitor.h"
#include "tui/table_monitor.h"
#include "views/json_report.h"
#include "views/report.h"
#include "views/table_report.h"
#include "views/terminal.h"

namespace tovrik {
namespace {

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kNoDirectory = 1;
constexpr int kRejectedOption = 2;

ShowStep reportStep(const Options& options, const DataPaths& paths, std::ostream& out,
                    std::ostream& err) {
    return [&options, &paths, &out, &err](WorkunitList& list) {
        printWorkunits(out, list, options.opt_progress, options.opt_summary);
        out.flush();
        if (clientStopped(paths.directory))
            err << "tovrik: the BOINC client is not running: tasks shown in progress are not "
                   "being worked on\n";
        return ShowResult::kDone;
    };
}

// What the task views show: -p, --project and --sort; a view that has an order of its own
// passes the order it takes when none is asked for.
TaskQuery taskQuery(const Options& options, std::optional<SortKey> unsorted) {
    TaskQuery query;
    query.only_in_progress = options.opt_progress == 1;
    query.project = options.project_filter;
    query.sort = options.sort ? options.sort : unsorted;
    return query;
}

ShowStep tableStep(const Options& options, const DataPaths& paths, std::ostream& out,
                   std::ostream& err) {
    return [&options, &paths, &out, &err](WorkunitList& list) {
        const TaskModel model = buildTaskModel(list, clientRunning(paths.directory), currentTime());
        printTaskTable(out, model, taskQuery(options, SortKey::kDeadline), options.opt_summary == 1,
                       terminalTraits(STDOUT_FILENO));
        out.flush();
        if (model.client_running == false && options.opt_summary != 1)
            err << "tovrik: the BOINC client is not running: no task is being worked on\n";
        return ShowResult::kDone;
    };
}

ShowStep jsonStep(const Options& options, const DataPaths& paths, std::ostream& out) {
    return [&options, &paths, &out](WorkunitList& list) {
        // The document says whether the client runs: no warning line besides it.
        printJson(out, buildTaskModel(list, clientRunning(paths.directory), currentTime()),
                  taskQuery(options, std::nullopt));
        out.flush();
        return ShowResult::kDone;
    };
}

}  // namespace

int runTovrik(int argc, char* argv[], std::ostream& out, std::ostream& err) {
    const Options options = parseOptions(argc, argv);
    if (options.opt_version == 1) {
        printVersion(out);
        return kSuccess;
    }
    if (options.opt_help == 1) {
        cmd_help(out);
        return options.rejected ? kRejectedOption : kSuccess;
    }
    // The metrics win over every view: a timer that runs them must never get a screen.
    if (options.opt_metrics == 1)
        return runMetrics(options, argc > 0 ? argv[0] : "tovrik", out, err);
    // The event log may be read from the journal alone: a data directory is looked for, not
    // required, and nothing is said when there is none.
    if (options.opt_log == 1) {
        std::ostringstream ignored;
        const auto directory =
            resolveDataDir(options.indir, getenv("BOINCDIR"), usualDataDirectories(), ignored);
        return runLog(options, directory, out, err, terminalTraits(STDOUT_FILENO), currentTime());
    }
    // The doctor's exit status is its answer: a directory it cannot read is status 3.
    if (options.opt_doctor == 1)
        return runDoctor(
            options, resolveDataDir(options.indir, getenv("BOINCDIR"), usualDataDirectories(), err),
            out, err);
    // With --json standard output carries the document alone; every text goes to standard error.
    const bool json = options.opt_json == 1;
    std::ostream& texts = json ? err : out;
    const auto directory =
        resolveDataDir(options.indir, getenv("BOINCDIR"), usualDataDirectories(), texts);
    if (!directory) {
        texts << "ERROR NO DIRECTORY SPECIFIED\n";
        cmd_usage(texts, argc > 0 ? argv[0] : "tovrik");
        return kNoDirectory;
    }
    const DataPaths paths = buildPaths(*directory);
    // An action is the only thing that connects to the client, and only when asked for.
    if (isActionCommand(options))
        return runAction(options, paths, isatty(STDIN_FILENO) ? &std::cin : nullptr, out, err);
    // The job logs hold the history; the state file only names their projects.
    if (options.opt_history == 1)
        return runHistory(options, paths, out, err, terminalTraits(STDOUT_FILENO), currentTime());
    if (options.opt_credit == 1)
        return runCredit(options, paths, out, err, terminalTraits(STDOUT_FILENO), currentTime());
    if (options.opt_notices == 1)
        return runNotices(options, paths, out, err, terminalTraits(STDOUT_FILENO));
    // The projects, transfers and host views, printed or as JSON.
    if (wantsHostView(options)) return runHostView(options, paths, out, err);
    // A script that asks for JSON gets the document, never a screen that waits for keys.
    if (json) return readAndShow(paths, jsonStep(options, paths, out), texts, err);
    if (options.opt_window == 1 && options.opt_table == 1) {
        // The action keys reach the client as the action commands do; a port the environment
        // names badly only keeps the keys from working, said when one is pressed.
        MonitorConnection connection;
        std::string ignored;
        chosenPort(options, connection.port, ignored);
        connection.password_file = options.password_file;
        return runTableMonitor(taskQuery(options, SortKey::kDeadline), options.interval, paths,
                               connection, out, err);
    }
    if (options.opt_window == 1) return readAndShow(paths, monitorStep(paths, err), out, err);
    if (options.opt_table == 1)
        return readAndShow(paths, tableStep(options, paths, out, err), out, err);
    return readAndShow(paths, reportStep(options, paths, out, err), out, err);
}

}  // namespace tovrik

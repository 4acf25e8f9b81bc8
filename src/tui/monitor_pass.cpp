// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_pass.h"

#include <algorithm>

#include "read/client_lock.h"
#include "read/cycle.h"
#include "read/slot_progress.h"

namespace tovrik {
namespace {

SlotStamps stampSlot(const std::string& slots, int32_t slot) {
    // Both slot files are stamped, and a change in either makes the task's progress be read again.
    return {stampFile(slotFilePath(slots, slot, "state.sah")),
            stampFile(slotFilePath(slots, slot, "boinc_task_state.xml"))};
}

// The model of the list as it is, and what the next passes need of it.
void build(HostWatch& watch, std::optional<bool> client_running, int64_t now) {
    // Rebuilding the model clears every cache derived from it. slot_tasks holds indices into
    // model.tasks that would be stale after a rebuild.
    watch.model = buildTaskModel(watch.list, client_running, now);
    watch.built = true;
    watch.slot_tasks.clear();
    watch.slot_stamps.clear();
    watch.late_from.reset();
    for (size_t i = 0; i < watch.model.tasks.size(); ++i) {
        const Task& task = watch.model.tasks[i];
        // Tasks with an active state of 0 or more are in slots and refreshed every pass. The
        // others only add the time a late mark appears, and late_from keeps the earliest.
        if (watch.list.records[task.position].active_task_state >= 0) {
            watch.slot_tasks.push_back(i);
        } else if (const auto from = lateFrom(watch.model, task)) {
            // On the first late task, value_or returns *from itself, so the min just takes it.
            watch.late_from = std::min(watch.late_from.value_or(*from), *from);
        }
    }
}

}  // namespace

PassOutcome watchPass(HostWatch& watch, bool read_state, int64_t now, std::ostream& out,
                      std::ostream& err) {
    const StateFileStamps stamps = stampStateFiles(watch.paths);
    const std::optional<bool> running = clientRunning(watch.paths.directory);
    // The state is read again on request or when the state files' stamps change. On a failed read
    // the old list, model and stamps stay as they were.
    if (read_state || stamps != watch.stamps) {
        WorkunitList fresh;
        watch.failure = reloadWorkunits(watch.paths, fresh, out, err);
        if (watch.failure != ReadStatus::kOk) return {PassChange::kFailed, {}, {}};
        watch.list = std::move(fresh);
        watch.stamps = stamps;
        watch.read_time = now;
        build(watch, running, now);
        return {PassChange::kAll, {}, {}};
    }
    // The slot files of the tasks in slots, those that changed since they were last read.
    std::vector<SlotStamps> slot_stamps;
    slot_stamps.reserve(watch.slot_tasks.size());
    for (size_t k = 0; k < watch.slot_tasks.size(); ++k) {
        wu& record = watch.list.records[watch.model.tasks[watch.slot_tasks[k]].position];
        slot_stamps.push_back(stampSlot(watch.paths.slots, record.slot));
        // After a build the stamps are empty, so every slot task's progress is read once.
        // Otherwise index k matches, because slot_tasks is unchanged since the build.
        if (watch.slot_stamps.empty() || slot_stamps.back() != watch.slot_stamps[k])
            updateProgress(record, watch.paths.slots, err);
    }
    watch.slot_stamps = std::move(slot_stamps);
    // A clock set back may take a late mark away, a second gone by give one.
    if (!watch.built || now < watch.model.now || (watch.late_from && now >= *watch.late_from)) {
        build(watch, running, now);
        return {PassChange::kAll, {}, {}};
    }
    watch.model.now = now;
    watch.model.client_running = running;
    PassOutcome outcome;
    for (const size_t i : watch.slot_tasks) {
        // Each slot task is refreshed on a copy. Only a changed one is stored, with its old value
        // kept in before so the caller can tell what changed.
        Task task = watch.model.tasks[i];
        refreshTask(watch.model, task);
        if (task == watch.model.tasks[i]) continue;
        outcome.tasks.push_back(i);
        outcome.before.push_back(watch.model.tasks[i]);
        watch.model.tasks[i] = task;
    }
    // kNone when no slot task changed, so the caller need not redraw the rows.
    outcome.change = outcome.tasks.empty() ? PassChange::kNone : PassChange::kTasks;
    return outcome;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's action keys: what a key asks of the selected row of a tab (a task suspended or
// aborted, a project updated, a transfer retried, a run mode set), the question before a
// dangerous one, and the run-mode prompt. Nothing here sends or draws: the monitor sends the
// request through its client session and shows the outcome on the keys row.
#pragma once

#include <optional>
#include <string>

#include "core/host.h"
#include "core/task.h"
#include "tui/keys.h"

namespace tovrik {

// A request for the client, with what it does in words ("suspend task h1_0123_0").
struct MonitorAction {
    std::string what;
    std::string body;
    bool ask = false;  // dangerous: sent only after y
};

// The run-mode prompt: m, then the resource, then the mode.
enum class ModePrompt { kNone, kResource, kCpu, kGpu, kNetwork };

struct ActionState {
    std::optional<MonitorAction> asking;  // waiting for y or n
    ModePrompt mode = ModePrompt::kNone;
    std::string status;  // the last outcome, shown on the keys row until the next key
};

// z suspends or resumes the task, a aborts it (after y).
std::optional<MonitorAction> taskAction(const TaskModel& model, const Task& task, char key);
// u asks for a scheduler request, z suspends or resumes, n stops or allows new tasks.
std::optional<MonitorAction> projectAction(const Project& project, char key);
// t retries the transfer now.
std::optional<MonitorAction> transferAction(const Project& project, const Transfer& transfer,
                                            char key);

// Goes on with the run-mode prompt: the request once the mode is chosen; the prompt ends on
// any key that is not one of its choices.
std::optional<MonitorAction> modeKey(ActionState& state, KeyPress key);

// What the keys row says while an action waits: the question or the prompt; empty otherwise.
std::string actionPrompt(const ActionState& state);

}  // namespace tovrik

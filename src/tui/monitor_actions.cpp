// SPDX-License-Identifier: GPL-3.0-or-later

#include "tui/monitor_actions.h"

#include "rpc/client_session.h"

namespace tovrik {

std::optional<MonitorAction> taskAction(const TaskModel& model, const Task& task, char key) {
    const wu& record = recordOf(model, task);
    const Project* project = projectOf(model, task);
    // There is no action without a known project, a task name, or for a finished task, so every
    // key returns nothing then.
    if (!project || record.actname.empty() || task.finished) return std::nullopt;
    const auto on = [&](const char* element, const char* verb, bool ask) {
        return MonitorAction{std::string(verb) + " task " + record.actname,
                             targetRequest(element, project->master_url, "name", record.actname),
                             ask};
    };
    // z toggles. A task suspended through the GUI is resumed, any other is suspended. Neither asks
    // first.
    if (key == 'z')
        return record.suspended_via_gui ? on("resume_result", "resume", false)
                                        : on("suspend_result", "suspend", false);
    // Only abort sets ask, so it waits for y before it is sent.
    if (key == 'a') return on("abort_result", "abort", true);
    return std::nullopt;
}

std::optional<MonitorAction> projectAction(const Project& project, char key) {
    // A project with no name is named by its master URL in the words shown.
    const std::string name = project.name.empty() ? project.master_url : project.name;
    const auto on = [&](const char* element, const char* verb) {
        return MonitorAction{std::string(verb) + " " + name,
                             targetRequest(element, project.master_url), false};
    };
    switch (key) {
        case 'u':
            return on("project_update", "update");
        case 'z':
            return project.suspended_via_gui ? on("project_resume", "resume")
                                             : on("project_suspend", "suspend");
        case 'n':
            // n toggles as well: a project that requests no more work is allowed it again; any
            // other is told to request none.
            return project.dont_request_more_work
                       ? on("project_allowmorework", "allow new tasks for")
                       : on("project_nomorework", "no new tasks for");
        default:
            return std::nullopt;
    }
}

std::optional<MonitorAction> transferAction(const Project& project, const Transfer& transfer,
                                            char key) {
    // Only t retries; the transfer is named by its file name in the request.
    if (key != 't') return std::nullopt;
    return MonitorAction{
        "retry transfer " + transfer.name,
        targetRequest("retry_file_transfer", project.master_url, "filename", transfer.name), false};
}

std::optional<MonitorAction> modeKey(ActionState& state, KeyPress key) {
    const char ch = key.key == Key::kChar ? key.ch : '\0';
    // The stage is read and the prompt reset at once, so any key ends it unless a branch below
    // sets a next stage.
    const ModePrompt stage = state.mode;
    state.mode = ModePrompt::kNone;
    if (stage == ModePrompt::kResource) {
        // After m, only c, g or n move on to the mode choice; any other key leaves the prompt at
        // kNone.
        if (ch == 'c') state.mode = ModePrompt::kCpu;
        if (ch == 'g') state.mode = ModePrompt::kGpu;
        if (ch == 'n') state.mode = ModePrompt::kNetwork;
        return std::nullopt;
    }
    // Any key other than a, p or x ends the prompt with no request, since the mode was already
    // reset.
    const char* mode = ch == 'a' ? "always" : ch == 'p' ? "auto" : ch == 'x' ? "never" : nullptr;
    if (!mode) return std::nullopt;
    // For stage kGpu and key p, this gives "GPU mode auto" with body
    // "<set_gpu_mode><auto/><duration>0</duration></set_gpu_mode>". A stage other than kCpu or
    // kGpu takes the network element.
    const char* element = stage == ModePrompt::kCpu   ? "set_run_mode"
                          : stage == ModePrompt::kGpu ? "set_gpu_mode"
                                                      : "set_network_mode";
    const char* resource = stage == ModePrompt::kCpu   ? "CPU"
                           : stage == ModePrompt::kGpu ? "GPU"
                                                       : "network";
    // A permanent mode: the client saves it, as boinccmd sets it.
    return MonitorAction{
        std::string(resource) + " mode " + mode,
        std::string("<") + element + "><" + mode + "/><duration>0</duration></" + element + ">",
        false};
}

std::string actionPrompt(const ActionState& state) {
    // A waiting question is shown before any mode prompt.
    if (state.asking) return state.asking->what + "? y sends it, any other key does not";
    switch (state.mode) {
        case ModePrompt::kResource:
            return "Run mode of: c CPU  g GPU  n network  (any other key: none)";
        case ModePrompt::kCpu:
        case ModePrompt::kGpu:
        case ModePrompt::kNetwork:
            return "Mode: a always  p according to preferences  x never  (any other key: none)";
        case ModePrompt::kNone:
            break;
    }
    return "";
}

}  // namespace tovrik

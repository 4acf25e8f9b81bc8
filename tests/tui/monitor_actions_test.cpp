// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's action keys: the request each key makes of a selected task, project or
// transfer, the question before an abort, and the run-mode prompt.
#include "tui/monitor_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tovrik {
namespace {

// Fixed clock shared by every test here, so the deadline set below and the model built from it do
// not depend on when the test runs.
constexpr int64_t kNow = 1797088493;

// The actname carries &, < and >, so the request body must show them as &amp;, &lt; and &gt;
// inside the name element, while the action's description and the prompt keep the raw text.
TEST(MonitorActions, TaskKeysSuspendResumeAndAbortAfterAQuestion) {
    wu record = newWu();
    record.name = "wu_1";
    record.actname = "wu_1 & <0>";
    // State 2 with a deadline a day ahead gives a task the keys can act on; state 5 further down
    // gives one they cannot.
    record.state = 2;
    record.project = 0;
    record.report_deadline = kNow + 86400;
    WorkunitList list = testing::listOf({record});
    list.projects = {{"http://p.example/", "P", false, false}};
    TaskModel model = buildTaskModel(list, true, kNow);
    const Task& task = model.tasks[0];

    // 'z' on a task not suspended through the GUI gives a suspend request that is sent without a
    // question (ask is false).
    const auto suspend = taskAction(model, task, 'z');
    ASSERT_TRUE(suspend);
    EXPECT_EQ(suspend->body,
              "<suspend_result>\n<project_url>http://p.example/</project_url>\n"
              "<name>wu_1 &amp; &lt;0&gt;</name>\n</suspend_result>");
    EXPECT_FALSE(suspend->ask);
    // An abort sets ask, so the caller must hold it in state.asking until the user answers rather
    // than send it at once.
    const auto abort = taskAction(model, task, 'a');
    ASSERT_TRUE(abort);
    EXPECT_TRUE(abort->ask);
    EXPECT_EQ(abort->what, "abort task wu_1 & <0>");
    ActionState state;
    state.asking = abort;
    EXPECT_EQ(actionPrompt(state), "abort task wu_1 & <0>? y sends it, any other key does not");
    // A key that is not a task key gives no action at all.
    EXPECT_FALSE(taskAction(model, task, 'q'));

    // The model is built again after each change to the list, since the task it hands to
    // taskAction is taken from that model; with the GUI flag set, the same 'z' key turns into a
    // resume.
    list.records[0].suspended_via_gui = true;
    model = buildTaskModel(list, true, kNow);
    EXPECT_EQ(taskAction(model, model.tasks[0], 'z')->what, "resume task wu_1 & <0>");
    list.records[0].state = 5;  // done: nothing to act on
    model = buildTaskModel(list, true, kNow);
    EXPECT_FALSE(taskAction(model, model.tasks[0], 'z'));
}

// Each case pairs the two project flags and a key with the element that must wrap the project URL;
// for example, suspended with 'z' must give project_resume, and no_new with 'n' must give
// project_allowmorework.
TEST(MonitorActions, ProjectAndTransferKeysFollowTheFlags) {
    Project project{"http://p.example/", "P", false, false};
    const struct {
        bool suspended, no_new;
        char key;
        const char* element;
    } cases[] = {
        {false, false, 'u', "project_update"},       {false, false, 'z', "project_suspend"},
        {true, false, 'z', "project_resume"},        {false, false, 'n', "project_nomorework"},
        {false, true, 'n', "project_allowmorework"},
    };
    for (const auto& c : cases) {
        project.suspended_via_gui = c.suspended;
        project.dont_request_more_work = c.no_new;
        const auto action = projectAction(project, c.key);
        ASSERT_TRUE(action) << c.key;
        EXPECT_EQ(action->body, std::string("<") + c.element +
                                    ">\n<project_url>http://p.example/</project_url>\n</" +
                                    c.element + ">");
    }
    // The project keys have no abort, so 'a' yields nothing.
    EXPECT_FALSE(projectAction(project, 'a'));  // no abort of a project
    Transfer transfer;
    transfer.name = "wu_1_r0";
    // 't' on a transfer asks for a retry that names both the project URL and the transfer's file
    // name.
    EXPECT_EQ(transferAction(project, transfer, 't')->body,
              "<retry_file_transfer>\n<project_url>http://p.example/</project_url>\n"
              "<filename>wu_1_r0</filename>\n</retry_file_transfer>");
    EXPECT_FALSE(transferAction(project, transfer, 'z'));
}

// The prompt has two steps: a resource key only moves the mode on and returns no action, then a
// mode key returns the request and puts the mode back to kNone.
TEST(MonitorActions, TheModePromptTakesTheResourceThenTheMode) {
    ActionState state;
    state.mode = ModePrompt::kResource;
    EXPECT_NE(actionPrompt(state).find("c CPU"), std::string::npos);
    // 'g' picks the GPU resource, so the next key sets the GPU mode.
    EXPECT_FALSE(modeKey(state, {Key::kChar, 'g'}));
    EXPECT_EQ(state.mode, ModePrompt::kGpu);
    const auto never = modeKey(state, {Key::kChar, 'x'});
    ASSERT_TRUE(never);
    // 'x' gives the never mode with a duration of 0.
    EXPECT_EQ(never->body, "<set_gpu_mode><never/><duration>0</duration></set_gpu_mode>");
    EXPECT_EQ(state.mode, ModePrompt::kNone);
    state.mode = ModePrompt::kResource;
    // 'n' then 'p' sets the network mode to auto, in the same two steps.
    EXPECT_FALSE(modeKey(state, {Key::kChar, 'n'}));
    EXPECT_EQ(modeKey(state, {Key::kChar, 'p'})->what, "network mode auto");
    state.mode = ModePrompt::kResource;  // any other key ends the prompt
    EXPECT_FALSE(modeKey(state, {Key::kEscape}));
    EXPECT_EQ(state.mode, ModePrompt::kNone);
    EXPECT_EQ(actionPrompt(state), "");
}

}  // namespace
}  // namespace tovrik

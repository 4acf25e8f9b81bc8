// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/action_targets.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/options.h"
#include "test_support.h"

namespace tovrik {
namespace {

// Two projects, one's name inside the other's; tasks of both, one of them finished.
struct Fixture {
    WorkunitList list;
    TaskModel model;

    Fixture() {
        // Builds one record whose work-unit name is the task name plus "_wu"; the project argument
        // indexes list.projects, so 0 is the Einstein@Home entry and 1 the Einstein one.
        const auto task = [](const char* name, uint32_t project, int32_t state) {
            wu record;
            record.name = std::string(name) + "_wu";
            record.actname = name;
            record.project = project;
            record.state = state;
            return record;
        };
        // The state-5 task is the one the ready_to_report status picks below, and the state-2
        // tasks are the ones "Ready to start" and the default of unfinished tasks pick.
        list = testing::listOf({task("alpha_1_0", 0, 2), task("alpha_2_0", 0, 2),
                                task("beta_1_0", 1, 2), task("alpha_done_0", 0, 5)});
        // "Einstein" is a part of "Einstein@Home" and both URLs contain "einstein", so name and
        // URL matching can each hit both projects.
        list.projects = {{"https://einstein.phys.uwm.edu/", "Einstein@Home"},
                         {"https://einsteinplus.example/", "Einstein"}};
        model = buildTaskModel(list, true, 1000);
    }
};

// Keeps the targets' order, so the comparisons below also check the order in which tasks are
// returned.
std::vector<std::string> namesOf(const std::vector<ActionTarget>& targets) {
    std::vector<std::string> names;
    for (const ActionTarget& target : targets) names.push_back(target.name);
    return names;
}

// Each case gives the task names, the project and status filters, whether resolving succeeds, the
// names expected in order, and a piece of the error text; several names resolve independently, so
// "alpha_1_0" (a whole name) and "beta" (a part of one name only) both succeed together.
TEST(ResolveTasks, ByWholeNameOrAPartOnlyOneHolds) {
    const Fixture f;
    const struct {
        std::vector<std::string> names;
        std::string project, status;
        bool ok;
        std::vector<std::string> got;
        const char* says;
    } cases[] = {
        {{"alpha_1_0", "beta"}, "", "", true, {"alpha_1_0", "beta_1_0"}, ""},
        {{"alpha_1"}, "", "", true, {"alpha_1_0"}, ""},
        {{"alpha"}, "", "", false, {}, "more than one task named 'alpha':\n  alpha_1_0\n"},
        {{"alpha_3_0"},
         "",
         "",
         false,
         {},
         "no task named 'alpha_3_0'; close matches:\n  alpha_1_0"},
        {{"zzz"}, "", "", false, {}, "no task named 'zzz'\n"},
        // A name outside the project asked for is not one of its tasks.
        {{"beta_1_0"}, "uwm", "", false, {}, "no task named 'beta_1_0'"},
        // Every task of the projects matched, unfinished ones only unless a status says.
        {{}, "uwm", "", true, {"alpha_1_0", "alpha_2_0"}, ""},
        {{}, "einstein", "", true, {"alpha_1_0", "alpha_2_0", "beta_1_0"}, ""},
        {{}, "uwm", "ready_to_report", true, {"alpha_done_0"}, ""},
        {{}, "uwm", "Ready to start", true, {"alpha_1_0", "alpha_2_0"}, ""},
        {{}, "uwm", "sleeping", false, {}, "no status is called 'sleeping'"},
        {{}, "nowhere", "", false, {}, "no task of a project matching 'nowhere'"},
    };
    for (const auto& c : cases) {
        std::vector<ActionTarget> targets;
        std::ostringstream err;
        const bool ok = resolveTasks(f.model, c.names, c.project, c.status, targets, err);
        // Labels a failing case by its first name, or by "project/status" when only filters were
        // given.
        const std::string what = c.names.empty() ? c.project + "/" + c.status : c.names.front();
        EXPECT_EQ(ok, c.ok) << what << ": " << err.str();
        if (ok) {
            EXPECT_EQ(namesOf(targets), c.got) << what;
        }
        // For succeeding cases says is empty, and find("") returns 0, so this check holds for them
        // whatever err contains.
        EXPECT_NE(err.str().find(c.says), std::string::npos) << what << ": " << err.str();
    }
    // Resolving beta_1_0 must carry its project's display name and URL from list.projects[1] into
    // the target.
    std::vector<ActionTarget> targets;
    std::ostringstream err;
    ASSERT_TRUE(resolveTasks(f.model, {"beta_1_0"}, "", "", targets, err));
    EXPECT_EQ(targets[0].project, "Einstein");
    EXPECT_EQ(targets[0].project_url, "https://einsteinplus.example/");
}

// "einstein" matches the whole name of the second project (case aside) and a part of both, and the
// whole name decides; "einst" is only a part of both and "seti" of neither, so both are refused.
TEST(ResolveProjects, AWholeNameWinsOverAPart) {
    const Fixture f;
    const struct {
        const char* name;
        const char* url;  // empty: refused
    } cases[] = {
        {"einstein", "https://einsteinplus.example/"},  // the whole name of one, a part of both
        {"Einstein@Home", "https://einstein.phys.uwm.edu/"},
        {"uwm", "https://einstein.phys.uwm.edu/"},
        {"https://einsteinplus.example/", "https://einsteinplus.example/"},
        {"einst", ""},
        {"seti", ""},
    };
    for (const auto& c : cases) {
        std::vector<ActionTarget> targets;
        std::ostringstream err;
        const bool ok = resolveProjects(f.model, {c.name}, targets, err);
        // An empty expected URL marks a case that must be refused.
        EXPECT_EQ(ok, *c.url != '\0') << c.name << ": " << err.str();
        if (ok) {
            EXPECT_EQ(targets.at(0).project_url, c.url) << c.name;
        } else {
            // Every refusal must list the candidate projects with their URLs, Einstein@Home among
            // them.
            EXPECT_NE(err.str().find("Einstein@Home (https://einstein.phys.uwm.edu/)"),
                      std::string::npos)
                << err.str();
        }
    }
}

TEST(ResolveTransfers, PendingOnesOfTheReply) {
    const auto reply = parseReply(
        "<boinc_gui_rpc_reply>\n<file_transfers>\n"
        "<file_transfer><project_url>https://einstein.phys.uwm.edu/</project_url>"
        "<project_name>Einstein@Home</project_name><name>h1_r0</name></file_transfer>\n"
        "<file_transfer><project_url>https://einsteinplus.example/</project_url>"
        "<name>h2_r0</name></file_transfer>\n"
        "</file_transfers>\n</boinc_gui_rpc_reply>\n\x03");
    ASSERT_TRUE(reply);
    std::vector<ActionTarget> targets;
    std::ostringstream err;
    ASSERT_TRUE(resolveTransfers(*reply, {}, "", targets, err));
    EXPECT_EQ(namesOf(targets), (std::vector<std::string>{"h1_r0", "h2_r0"}));
    // The second transfer has no project_name element, so its project is named by the host of its
    // URL.
    EXPECT_EQ(targets[1].project, "einsteinplus.example");  // no name given: the URL's host
    targets.clear();
    ASSERT_TRUE(resolveTransfers(*reply, {}, "uwm", targets, err));
    EXPECT_EQ(namesOf(targets), (std::vector<std::string>{"h1_r0"}));
    targets.clear();
    // "_r0" is a part of both transfer names, so the name is ambiguous and refused.
    EXPECT_FALSE(resolveTransfers(*reply, {"_r0"}, "", targets, err));
    EXPECT_NE(err.str().find("more than one pending transfer"), std::string::npos);
}

// Units combine in order, so 1h30m is 3600 + 1800 = 5400; a number left without a unit after a
// unit ("1h30") is refused, and 30d (2592000) is taken while 31d is not.
TEST(Duration, SecondsOrNumbersWithUnits) {
    const struct {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {"90", 90},       {"30m", 1800}, {"1h30m", 5400}, {"2d", 172800},      {"1m30s", 90},
        {"30d", 2592000}, {"31d", {}},   {"1h30", {}},    {"0", {}},           {"", {}},
        {"m", {}},        {"5x", {}},    {"-5", {}},      {"99999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace tovrik

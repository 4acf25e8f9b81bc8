// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's records of the projects' apps and app versions, and what the client says of
// itself.

#include <string>

#include "core/numbers.h"
#include "read/state_reading.h"

namespace tovrik::state {

// Gives each app_version element a fresh record tied to the list's current project, so no field of
// an earlier version carries over.
void startAppVersion(Reading& reading) {
    reading.version = AppVersion{};
    reading.version.project = currentProject(reading.list);
}

// Only these two children capture text; any other child of an app is skipped, and its text never
// reaches appField.
void appChild(Reading& reading, Name name) {
    if (name == Name::kName || name == Name::kUserFriendlyName) reading.beginField(name);
}

// coproc is a nested block, not a field: setting middle lets its type and count children at depth
// 3 be captured, and endField then sends them to coprocField.
void appVersionChild(Reading& reading, Name name) {
    if (name == Name::kCoproc)
        reading.middle = name;
    else if (name == Name::kAppName || name == Name::kVersionNum || name == Name::kPlanClass ||
             name == Name::kAvgNcpus || name == Name::kFlops)
        reading.beginField(name);
}

// A repeated name or user_friendly_name overwrites the earlier one; the app joins the list only
// when its element closes.
void appField(Reading& reading, Name name, const std::string& text) {
    if (name == Name::kName)
        reading.app.name = text;
    else if (name == Name::kUserFriendlyName)
        reading.app.user_friendly_name = text;
}

void appVersionField(Reading& reading, Name name, const std::string& text) {
    AppVersion& version = reading.version;
    switch (name) {
        case Name::kAppName:
            version.app_name = text;
            break;
        case Name::kVersionNum:
            version.version_num = leadingInt32(text);
            break;
        case Name::kPlanClass:
            version.plan_class = text;
            break;
        case Name::kAvgNcpus:
            version.avg_ncpus = leadingDouble(text);
            break;
        case Name::kFlops:
            version.flops = leadingDouble(text);
            break;
        default:
            break;
    }
}

// Fills the coproc fields of the app version being read. count is kept as a double, so a
// fractional share of a device survives.
void coprocField(Reading& reading, Name name, const std::string& text) {
    if (name == Name::kType)
        reading.version.coproc_type = text;
    else if (name == Name::kCount)
        reading.version.coproc_count = leadingDouble(text);
}

// These are top-level elements of the state file, begun at depth 1 by beginField(top). The values
// go to list.client, which lasts for the whole reading, so a later duplicate overwrites an earlier
// one.
void clientField(Reading& reading, Name name, const std::string& text) {
    ClientFacts& client = reading.list.client;
    switch (name) {
        case Name::kRunRequest:
            client.run_request = leadingInt32(text);
            break;
        case Name::kGpuRunRequest:
            client.gpu_run_request = leadingInt32(text);
            break;
        case Name::kMajorVersion:
            client.major_version = leadingInt32(text);
            break;
        case Name::kMinorVersion:
            client.minor_version = leadingInt32(text);
            break;
        case Name::kRelease:
            client.release = leadingInt32(text);
            break;
        case Name::kNetworkRequest:
            client.network_request = leadingInt32(text);
            break;
        case Name::kHostVenue:
            client.host_venue = text;
            break;
        case Name::kPlatformName:
            client.platform_name = text;
            break;
        default:
            break;
    }
}

}  // namespace tovrik::state

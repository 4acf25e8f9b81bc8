// SPDX-License-Identifier: GPL-3.0-or-later
// tovrik mode: the client's run modes for computing, GPU computing and the network, shown or
// set, for good or for a while.

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

#include "cli/action_client.h"
#include "cli/actions.h"
#include "core/numbers.h"
#include "core/text_format.h"
#include "core/timefmt.h"

namespace tovrik {
namespace {

// One row for each run mode the command line can set; runModeAction picks the row whose word
// equals the second operand, and modeState builds the names of the three status fields from its
// status prefix.
struct ModeKind {
    std::string_view word;  // on the command line
    const char* operation;  // the client's operation that sets it
    const char* status;     // the prefix of its fields in get_cc_status ("task_mode")
};

// The order here is the order in which "tovrik mode" prints the three modes.
constexpr ModeKind kModeKinds[] = {
    {"cpu", "set_run_mode", "task_mode"},
    {"gpu", "set_gpu_mode", "gpu_mode"},
    {"network", "set_network_mode", "network_mode"},
};
// These are the only words accepted after the kind; the check happens before any connection is
// made, so a mistyped word never reaches the client.
constexpr std::string_view kModeWords[] = {"always", "auto", "never", "restore"};

// The client's numbers for a mode: 1 always, 2 auto, 3 never.
const char* modeName(int64_t mode) {
    // Any other value shows as "unknown" rather than stopping the display.
    return mode == 1 ? "always" : mode == 2 ? "auto" : mode == 3 ? "never" : "unknown";
}

// "1 h 05 min", "12 min", "40 s": how long a temporary mode has left.
std::string leftText(int64_t seconds) {
    // An hour or more shows whole hours, with the remaining minutes truncated: 3725 s gives 1 h
    // and 125 s, shown as "1 h 02 min".
    if (seconds >= 3600)
        return format("%lld h %02lld min", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds % 3600 / 60));
    // Minutes round up, so 61 s shows as "2 min" and 3599 s as "60 min"; under a minute, the
    // seconds are shown exactly as given.
    if (seconds >= 60) return format("%lld min", static_cast<long long>((seconds + 59) / 60));
    return format("%lld s", static_cast<long long>(seconds));
}

// mode is the one in force, permanent is the one it returns to, and seconds_left is how long the
// temporary one lasts; zero means no temporary mode.
struct ModeState {
    int64_t mode = 0, permanent = 0, seconds_left = 0;
};

// For the gpu row this reads gpu_mode, gpu_mode_perm and gpu_mode_delay. The delay is parsed as a
// decimal number and then truncated to whole seconds.
ModeState modeState(const RpcElement& status, const ModeKind& kind) {
    const std::string prefix = kind.status;
    return {leadingInteger(childText(status, prefix)),
            leadingInteger(childText(status, prefix + "_perm")),
            truncateToInt64(leadingDouble(childText(status, prefix + "_delay")))};
}

// "never for 12 min (until 14:31), then auto": the end in local time, as the client keeps it.
std::string modeText(const ModeState& state, int64_t now) {
    std::string text = modeName(state.mode);
    // With no temporary mode, only the current mode is named, with no "then" part.
    if (state.seconds_left <= 0) return text;
    text += " for " + leftText(state.seconds_left);
    // The end time is now plus seconds_left. If converting or formatting it fails, the "(until
    // ...)" part is left out and the rest of the text stays.
    const auto end = static_cast<time_t>(now + state.seconds_left);
    struct tm local {};
    char clock[16];
    if (localtime_r(&end, &local) && strftime(clock, sizeof clock, "%H:%M", &local) > 0)
        text += std::string(" (until ") + clock + ")";
    return text + ", then " + modeName(state.permanent);
}

// Prints the accepted forms and returns kActionUsage, which is 2.
int usage(std::ostream& err) {
    err << "tovrik: usage: tovrik mode [cpu|gpu|network always|auto|never [--for DURATION] | "
           "cpu|gpu|network restore]\n";
    return kActionUsage;
}

// The reply is stored in the caller's optional, so the returned pointer into it stays valid only
// while that optional lives. The function returns null with error set when the query fails or the
// reply has no cc_status.
const RpcElement* ccStatus(ClientSession& session, std::optional<RpcElement>& reply,
                           std::string& error) {
    reply = queryClient(session, "<get_cc_status/>", error);
    if (!reply) return nullptr;
    const RpcElement* status = childOf(*reply, "cc_status");
    if (!status) error = "the client's reply holds no status";
    return status;
}

}  // namespace

// "mode" alone shows all three modes; "mode KIND WORD" sets one. The whole command line is checked
// before connecting.
int runModeAction(const Options& options, const DataPaths& paths, std::ostream& out,
                  std::ostream& err) {
    const auto& operands = options.operands;
    const ModeKind* kind = nullptr;
    // A kind is looked up whenever there is a second operand, but "mode cpu" without a word still
    // fails the size check below.
    if (operands.size() >= 2)
        for (const ModeKind& each : kModeKinds)
            if (each.word == operands[1]) kind = &each;
    const bool show = operands.size() == 1;
    if (!show && (!kind || operands.size() != 3)) return usage(err);
    const std::string word = show ? std::string() : operands[2];
    if (!show &&
        std::find(std::begin(kModeWords), std::end(kModeWords), word) == std::end(kModeWords))
        return usage(err);
    // --for only applies when setting always, auto or never, so with show or restore it is a usage
    // error.
    if ((show || word == "restore") && options.duration) return usage(err);
    ClientSession session;
    std::string error;
    std::optional<RpcElement> reply;
    const RpcElement* status = nullptr;
    // The status is fetched only for show (no kind) or for restore, because setting a mode does
    // not need it. A failed connection leaves status null with error set.
    if (openSession(session, options, paths, error) && (!kind || word == "restore"))
        status = ccStatus(session, reply, error);
    const std::string command =
        show ? "mode" : "mode " + std::string(kind->word) + " " + std::string(word);
    // Every connection or status error returns here, so status is non-null below wherever it is
    // dereferenced.
    if (!error.empty()) return reportFailure(options, command, error, kActionFailed, out, err);
    // Shows one text line per kind, or with --json one object keyed by cpu, gpu and network. The
    // current time is read again for each kind.
    if (show) {
        nlohmann::json modes;
        for (const ModeKind& each : kModeKinds) {
            const ModeState state = modeState(*status, each);
            if (!options.opt_json)
                out << each.word << ": " << modeText(state, currentTime()) << "\n";
            modes[std::string(each.word)] = {{"mode", modeName(state.mode)},
                                             {"permanent", modeName(state.permanent)},
                                             {"seconds_left", state.seconds_left}};
        }
        // The JSON document is written once, after all three kinds have been gathered.
        if (options.opt_json) out << modes.dump(2) << "\n";
        return kActionDone;
    }
    // Restore with no temporary mode would not restore: the client would switch the permanent
    // mode back to the one before it. So it is sent only while a temporary mode lasts.
    if (word == "restore" && modeState(*status, *kind).seconds_left <= 0)
        return reportFailure(options, command,
                             "no temporary " + std::string(kind->word) + " mode is active (it is " +
                                 modeName(modeState(*status, *kind).mode) +
                                 " for good): nothing to restore",
                             kActionFailed, out, err);
    // "mode gpu never --for 720" sends <set_gpu_mode>, <never/> and <duration>720</duration>.
    // Without --for, and always for restore, the duration is 0.
    const std::string body = std::string("<") + kind->operation + ">\n<" + std::string(word) +
                             "/>\n<duration>" + std::to_string(options.duration.value_or(0)) +
                             "</duration>\n</" + kind->operation + ">";
    // The outcome is labelled by the kind word, with an empty project, so reportOutcomes prints it
    // without a parenthesis.
    ItemOutcome outcome{{std::string(kind->word), "", ""}, {}};
    if (const auto failure = operationError(session, body)) outcome.error = *failure;
    // For example, never with --for 720 reports "never for 12 min".
    const std::string done = word == "restore" ? "temporary mode ended"
                             : options.duration
                                 ? std::string(word) + " for " + leftText(*options.duration)
                                 : std::string(word);
    // Returns kActionDone when the client accepted the operation, kActionFailed when it did not.
    return reportOutcomes(options, command, done.c_str(), {outcome}, out, err);
}

}  // namespace tovrik

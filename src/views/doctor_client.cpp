// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the client as a whole: whether it runs, its run modes, its preference files.

#include <string>

#include "views/doctor.h"

namespace tovrik {
namespace {

// The state file's age. For example, written 7200 seconds before now gives its time and
// spanText(7200) followed by "ago". Without a modification time the evidence says it is unknown.
void stateFileEvidence(const DoctorInput& input, Finding& finding) {
    if (input.state_modified)
        finding.evidence.push_back(
            "the state file was last written " + findingTime(*input.state_modified) + ", " +
            spanText(static_cast<double>(input.now - *input.state_modified)) + " ago");
    else
        finding.evidence.push_back("when the state file was last written is unknown");
}

// No model counts as unknown, the same as a model that cannot tell, and gives a warning rather
// than a problem. Only a client known to be running makes no finding.
void runningFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    const std::optional<bool> running = input.model ? input.model->client_running : std::nullopt;
    if (running == true) return;
    Finding finding;
    finding.subject = "host";
    if (running == false) {
        finding.severity = Severity::kProblem;
        finding.sentence = "The BOINC client is not running: no task is being worked on.";
        finding.evidence.push_back("no process holds the lockfile of the data directory");
    } else {
        // Debian's service deletes the lockfile when it stops, but an old or copied directory
        // has none either: said as unknown, not as stopped.
        finding.severity = Severity::kWarning;
        finding.sentence =
            "Whether the BOINC client is running is unknown: the data directory has no lockfile.";
    }
    // Both kinds of finding get the state file's age and the same start command as their fix.
    stateFileEvidence(input, finding);
    finding.fix = "sudo systemctl start boinc-client";
    findings.push_back(std::move(finding));
}

// One run mode: its command word, the name used in the sentence, and the member of ClientFacts
// that holds its request.
struct ModeRule {
    const char* word;  // as `tovrik mode` names it
    const char* what;
    int32_t ClientFacts::*request;
};
constexpr ModeRule kModes[] = {
    {"cpu", "Computing", &ClientFacts::run_request},
    {"gpu", "GPU computing", &ClientFacts::gpu_run_request},
    {"network", "Network activity", &ClientFacts::network_request},
};

void modeFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    if (!input.model || !input.model->list) return;
    const ClientFacts& client = input.model->list->client;
    for (const ModeRule& mode : kModes) {
        // The member pointer reads this mode's own field. Only a request equal to 3, which the
        // finding words as "never", is reported.
        if (client.*mode.request != 3) continue;
        Finding finding;
        finding.severity = Severity::kProblem;
        finding.subject = "host";
        finding.sentence = std::string(mode.what) + " is set to never.";
        // The mode is told apart by comparing its member pointer, which picks the consequence
        // added to the sentence.
        if (mode.request == &ClientFacts::network_request)
            finding.sentence += " No task is fetched, uploaded or reported.";
        else if (mode.request == &ClientFacts::gpu_run_request)
            finding.sentence += " No GPU task runs.";
        else
            finding.sentence += " No task runs.";
        finding.evidence.push_back(std::string(mode.word) + " mode: never (state file)");
        finding.evidence.push_back(
            "whether it is temporary is known only to the running client: `tovrik mode` shows it");
        // The fix reads, for example, "tovrik mode gpu auto".
        finding.fix = std::string("tovrik mode ") + mode.word + " auto";
        findings.push_back(std::move(finding));
    }
}

// The client says in its log why it stops computing or using the network ("Suspending
// computation - user is active") and when it goes on ("Resuming computation"); the state
// file keeps neither.
struct Suspension {
    const char* what;  // as the log names it
    const char* sentence;
};
constexpr Suspension kSuspensions[] = {
    {"computation", "Computing is suspended by the client"},
    {"GPU computation", "GPU computing is suspended by the client"},
    {"network activity", "Network activity is suspended by the client"},
};

void suspensionFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    // An old log line says nothing of a client that has stopped since.
    if (!input.model || input.model->client_running != true) return;
    for (const Suspension& suspension : kSuspensions) {
        // The trailing " - " makes the reason follow the mode name directly, so "computation" does
        // not match "Suspending GPU computation - ...".
        const std::string suspending = std::string("Suspending ") + suspension.what + " - ";
        const std::string resuming = std::string("Resuming ") + suspension.what;
        // Searches newest first and counts only general messages (no project). A newer "Resuming"
        // ends the search with no finding; the newest "Suspending" gives one.
        for (auto message = input.log.rbegin(); message != input.log.rend(); ++message) {
            if (!message->project.empty()) continue;
            if (message->text.rfind(resuming, 0) == 0) break;
            if (message->text.rfind(suspending, 0) != 0) continue;
            // The reason is the text after the prefix, such as "user is active".
            const std::string reason = message->text.substr(suspending.size());
            // A run mode set to never is the mode rule's finding, with its fix.
            if (reason.rfind("user request", 0) == 0) break;
            Finding finding;
            finding.severity = Severity::kWarning;
            finding.subject = "host";
            finding.sentence =
                std::string(suspension.sentence) + ": " + reason.substr(0, reason.find('\n')) + ".";
            finding.evidence.push_back(logEvidence(*message));
            finding.evidence.push_back(
                "the preferences decide it (computing allowed while the computer is in use, "
                "on batteries, at this time of day)");
            findings.push_back(std::move(finding));
            // Each kind of suspension yields at most one finding.
            break;
        }
    }
}

void prefsFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    for (const PrefsFileFinding& file : input.prefs_files) {
        // A file that is missing, or one that reads well, makes no finding.
        if (!file.check.found || file.check.well_formed) continue;
        const bool override_file = file.file == "global_prefs_override.xml";
        Finding finding;
        finding.severity = Severity::kWarning;
        finding.subject = "host";
        finding.name = file.file;
        finding.sentence =
            override_file
                ? "The local preference file is not well-formed: the client applies the rest "
                  "of it without a word, and a setting may be lost."
                : "The project preference file is not well-formed: the client may discard it "
                  "and use its defaults.";
        std::string where = file.file;
        // The place is the file name, then ", line N" only when the line is positive, and ": "
        // with the error only when there is one.
        if (file.check.line > 0) where += ", line " + std::to_string(file.check.line);
        if (!file.check.error.empty()) where += ": " + file.check.error;
        finding.evidence.push_back(where);
        // next_setting names the setting the check expects to be lost; when it is empty, the
        // evidence says the loss is unknown.
        if (!file.check.next_setting.empty())
            finding.evidence.push_back("setting likely lost: " + file.check.next_setting);
        else
            finding.evidence.push_back("which setting is lost is unknown");
        findings.push_back(std::move(finding));
    }
}

}  // namespace

// Findings are appended in this order; diagnose sorts them afterwards.
void clientFindings(const DoctorInput& input, std::vector<Finding>& findings) {
    runningFindings(input, findings);
    modeFindings(input, findings);
    suspensionFindings(input, findings);
    prefsFindings(input, findings);
}

}  // namespace tovrik

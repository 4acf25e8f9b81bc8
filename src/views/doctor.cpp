// SPDX-License-Identifier: GPL-3.0-or-later

#include "views/doctor.h"

namespace tovrik {

// The client rules run on any input. The other rules read the model's list, so they run only when
// a model with a list is present. Sorting comes after every rule has appended.
std::vector<Finding> diagnose(const DoctorInput& input) {
    std::vector<Finding> findings;
    clientFindings(input, findings);
    if (input.model && input.model->list) {
        projectFindings(input, findings);
        diskFindings(input, findings);
        transferFindings(input, findings);
        taskFindings(input, findings);
    }
    sortFindings(findings);
    return findings;
}

const LogMessage* lastLogMessage(const DoctorInput& input, const std::string& project,
                                 const std::string& part) {
    // Searches newest first, so the first match is the latest. The project must match exactly, so
    // an empty project matches only messages without one. The pointer points into input.log and
    // stays valid only while that vector is unchanged.
    for (auto message = input.log.rbegin(); message != input.log.rend(); ++message)
        if (message->project == project && message->text.find(part) != std::string::npos)
            return &*message;
    return nullptr;
}

std::string logEvidence(const LogMessage& message) {
    // A message without a time says "(no time)", and one without a project shows "---".
    std::string text = message.time ? findingTime(*message.time) : std::string("(no time)");
    text += " [" + (message.project.empty() ? std::string("---") : message.project) + "] ";
    // The first line says it; continuation lines would only break the evidence's layout.
    text += message.text.substr(0, message.text.find('\n'));
    return text;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// The state file's file transfers: a "file" with a "persistent_file_xfer", and the "file_xfer"
// inside it while the transfer runs. Every file is read up to its transfer, as the file's name,
// size and status come before it; only files with one are kept.

#include <string>

#include "core/numbers.h"
#include "read/state_reading.h"

namespace tovrik::state {

void startFile(Reading& reading) {
    // Cleared in place: the strings keep their storage from file to file.
    Transfer& file = reading.file;
    file.name.clear();
    file.error_msg.clear();
    file.nbytes = 0;
    file.status = 0;
    reading.file_has_transfer = false;
}

void fileChild(Reading& reading, Name name) {
    if (name == Name::kPersistentFileXfer) {
        // The file's own values stay; those of a transfer start afresh.
        Transfer& file = reading.file;
        file.is_upload = file.active = false;
        file.num_retries = 0;
        file.first_request_time = file.next_request_time = file.time_so_far = 0;
        file.last_bytes_xferred = file.bytes_xferred = file.xfer_speed = 0;
        reading.file_has_transfer = true;
        reading.middle = name;
    } else if (name == Name::kName || name == Name::kNbytes || name == Name::kStatus ||
               name == Name::kErrorMsg) {
        reading.beginField(name);
    }
}

void transferChild(Reading& reading, Name name) {
    if (name == Name::kFileXfer) {
        reading.file.active = true;
        reading.inner = name;
    } else if (name == Name::kIsUpload || name == Name::kNumRetries ||
               name == Name::kFirstRequestTime || name == Name::kNextRequestTime ||
               name == Name::kTimeSoFar || name == Name::kLastBytesXferred) {
        reading.beginField(name);
    }
}

void runningTransferChild(Reading& reading, Name name) {
    if (name == Name::kBytesXferred || name == Name::kXferSpeed) reading.beginField(name);
}

void fileField(Reading& reading, Name name, const std::string& text) {
    Transfer& file = reading.file;
    if (name == Name::kName)
        file.name = text;
    else if (name == Name::kNbytes)
        file.nbytes = leadingDouble(text);
    else if (name == Name::kStatus)
        file.status = leadingInt32(text);
    else if (name == Name::kErrorMsg)
        file.error_msg = text;
}

void transferField(Reading& reading, Name name, const std::string& text) {
    Transfer& file = reading.file;
    switch (name) {
        case Name::kIsUpload:
            file.is_upload = leadingInteger(text) != 0;
            return;
        case Name::kNumRetries:
            file.num_retries = leadingInt32(text);
            return;
        case Name::kFirstRequestTime:
            file.first_request_time = leadingDouble(text);
            return;
        case Name::kNextRequestTime:
            file.next_request_time = leadingDouble(text);
            return;
        case Name::kTimeSoFar:
            file.time_so_far = leadingDouble(text);
            return;
        case Name::kLastBytesXferred:
            file.last_bytes_xferred = leadingDouble(text);
            return;
        case Name::kBytesXferred:
            file.bytes_xferred = leadingDouble(text);
            return;
        case Name::kXferSpeed:
            file.xfer_speed = leadingDouble(text);
            return;
        default:
            return;
    }
}

void endFile(Reading& reading) {
    if (!reading.file_has_transfer) return;
    reading.file.project = currentProject(reading.list);
    reading.list.transfers.push_back(reading.file);
}

}  // namespace tovrik::state

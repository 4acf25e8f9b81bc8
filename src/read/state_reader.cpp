// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/state_reader.h"

#include "read/files.h"
#include "read/state_reading.h"
#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {
namespace state {

// Dispatches by depth. Depth 0 is the root; depth 1 opens a top-level record; depth 2 is a
// record's child; depth 3 is inside a middle block; depth 4 is inside an inner block. Anything
// deeper than 4, or anywhere under an unknown top-level element, is skipped at once.
void Reading::startElement(size_t depth, const xmlChar* localname, bool unbound_prefix) {
    if (depth == 0 || depth > 4 || (depth > 1 && top == Name::kOther)) return;
    // At depth 4, only the children of a known inner block matter.
    if (depth == 4 && inner == Name::kOther) return;
    // An element whose prefix no namespace binds never matches a known name, so it is skipped like
    // any unknown element.
    const Name name = unbound_prefix ? Name::kOther : names.find(localname);
    if (depth == 1) {
        // Only names up to kRelease in Name's order can be top-level records; any other name
        // becomes kOther, so its whole subtree is skipped by the first check.
        top = name <= Name::kRelease ? name : Name::kOther;
        switch (top) {
            case Name::kWorkunit:
                return startWorkunit(*this);
            case Name::kResult:
                return startResult(*this);
            case Name::kActiveTaskSet:
                // The active_task children are picked up at depth 2 by activeTaskSetChild; the
                // task record is cleared here.
                task = ActiveTask{};
                return;
            case Name::kProject:
                project = Project{};
                return;
            case Name::kApp:
                // A new app belongs to the list's current project and starts with empty names.
                app = App{currentProject(list), {}, {}};
                return;
            case Name::kAppVersion:
                return startAppVersion(*this);
            case Name::kFile:
                return startFile(*this);
            case Name::kHostInfo:
                // Marks host_info as seen even if it holds none of the known fields.
                list.host.present = true;
                return;
            case Name::kNetworkRequest:
            case Name::kHostVenue:
            case Name::kPlatformName:
            case Name::kRunRequest:
            case Name::kGpuRunRequest:
            case Name::kMajorVersion:
            case Name::kMinorVersion:
            case Name::kRelease:
                // These client facts are bare text elements at the top level, so the field starts
                // at depth 1, and endField sends it to clientField by top.
                return beginField(top);
            default:
                return;
        }
    }
    if (depth == 2) {
        switch (top) {
            case Name::kWorkunit:
                return workunitChild(*this, name);
            case Name::kResult:
                return resultChild(*this, name);
            case Name::kActiveTaskSet:
                return activeTaskSetChild(*this, name);
            case Name::kProject:
                return projectChild(*this, name);
            case Name::kApp:
                return appChild(*this, name);
            case Name::kAppVersion:
                return appVersionChild(*this, name);
            case Name::kFile:
                return fileChild(*this, name);
            case Name::kHostInfo:
                return hostInfoChild(*this, name);
            case Name::kTimeStats:
                return timeStatsChild(*this, name);
            default:
                return;
        }
    }
    // At depth 4, inner was set at depth 3 either by a transfer's file_xfer block or by a GPU
    // block inside coprocs.
    if (depth == 4) {
        if (inner == Name::kFileXfer) return runningTransferChild(*this, name);
        return gpuChild(*this, name);
    }
    // At depth 3, the middle block set at depth 2 decides where the element goes.
    if (middle == Name::kPersistentFileXfer) return transferChild(*this, name);
    if (middle == Name::kCoprocs) return gpuListChild(*this, name);
    // Under active_task and an app version's coproc, only these names capture text; every other
    // depth-3 element there is ignored.
    if ((middle == Name::kActiveTask &&
         (name == Name::kResultName || name == Name::kSlot || name == Name::kCheckpointCpuTime ||
          name == Name::kCheckpointFractionDone || name == Name::kFractionDone ||
          name == Name::kCheckpointElapsedTime || name == Name::kActiveTaskState)) ||
        (middle == Name::kCoproc && (name == Name::kType || name == Name::kCount)))
        beginField(name);
}

namespace {

// field is cleared first, so the capture ends even when no handler takes the name. Routing tries
// the innermost open block first: transfer, GPU, active task, coproc, then the top-level record. A
// name such as kName or kCount therefore goes to the block being read, not to the enclosing
// record.
void endField(Reading& reading) {
    const Name name = reading.field;
    reading.field = Name::kOther;
    const std::string& text = reading.cursor.text;
    if (reading.inner == Name::kFileXfer || reading.middle == Name::kPersistentFileXfer)
        return transferField(reading, name, text);
    if (reading.inner != Name::kOther) return gpuField(reading, name, text);
    if (reading.middle == Name::kActiveTask) return activeTaskField(reading, name, text);
    if (reading.middle == Name::kCoproc) return coprocField(reading, name, text);
    switch (reading.top) {
        case Name::kWorkunit:
            return workunitField(reading, name, text);
        case Name::kResult:
            return resultField(reading, name, text);
        case Name::kProject:
            return projectField(reading, name, text);
        case Name::kApp:
            return appField(reading, name, text);
        case Name::kAppVersion:
            return appVersionField(reading, name, text);
        case Name::kFile:
            return fileField(reading, name, text);
        case Name::kHostInfo:
            return hostInfoField(reading, name, text);
        case Name::kTimeStats:
            return timeStatsField(reading, name, text);
        case Name::kNetworkRequest:
        case Name::kHostVenue:
        case Name::kPlatformName:
        case Name::kRunRequest:
        case Name::kGpuRunRequest:
        case Name::kMajorVersion:
        case Name::kMinorVersion:
        case Name::kRelease:
            return clientField(reading, name, text);
        default:
            return;
    }
}

// Records that are built up join the list only when their top-level element closes. host_info,
// time_stats and the client facts already wrote into the list directly. Resetting top means no
// later element is routed to a closed record.
void endTop(Reading& reading) {
    switch (reading.top) {
        case Name::kWorkunit:
            endWorkunit(reading);
            break;
        case Name::kResult:
            endResult(reading);
            break;
        case Name::kProject:
            reading.list.projects.push_back(std::move(reading.project));
            break;
        case Name::kApp:
            reading.list.apps.push_back(std::move(reading.app));
            break;
        case Name::kAppVersion:
            addAppVersion(reading.list, std::move(reading.version));
            break;
        case Name::kFile:
            endFile(reading);
            break;
        default:
            break;
    }
    reading.top = Name::kOther;
}

}  // namespace

// The field is closed first, when the cursor says this closing tag ends the capture; then the
// block opened at this depth is closed: inner at 3, middle at 2, top at 1. A file_xfer block is
// not a GPU, so it is not added.
void Reading::endElement(size_t depth) {
    if (field != Name::kOther && cursor.endsCapture(depth)) endField(*this);
    if (depth == 3 && inner != Name::kOther) {
        if (inner != Name::kFileXfer) endGpu(*this);
        inner = Name::kOther;
    } else if (depth == 2 && middle != Name::kOther) {
        // The active task is completed only when its element closes, after all its fields have
        // been stored.
        if (middle == Name::kActiveTask) endActiveTask(*this);
        middle = Name::kOther;
    } else if (depth == 1) {
        endTop(*this);
    }
}

}  // namespace state

// Streams the file through Reading's callbacks without building a tree, adding records to the
// caller's list as each closes. Mending happens as the input is read. The result is kNotParsed
// when the file cannot be opened or parsed, and kEmpty when parsing succeeded but no root element
// was seen.
ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err) {
    Fd file(openRegularFile(path));
    if (file.fd < 0) return ReadStatus::kNotParsed;
    state::Reading reading(list, slotsPath, out, err);
    MendedInput input(file.fd);
    if (!parseMended(reading, input, kParseOptions | XML_PARSE_NOBLANKS))
        return ReadStatus::kNotParsed;
    return reading.cursor.seen_root ? ReadStatus::kOk : ReadStatus::kEmpty;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "state_reader.h"

#include <ostream>
#include <utility>

#include "slot_progress.h"
#include "xml_input.h"
#include "xml_text.h"

namespace tovrik {
namespace {

// Calls visit on each element child of parent in document order; text, comments and other node
// kinds are passed over, so white space between elements never reaches a reader.
template <typename Visit>
void forEachChildElement(const xmlNode* parent, Visit visit) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) visit(child);
}

// The values of one "active_task". Kept from task to task, so that a child missing from a task
// takes the value of the task before it: the client writes every child, so only a damaged file
// lacks one, and the report of such a file stays the same from one release to the next.
struct ActiveTask {
    // Matched against the result records by findWu with kByResultName, so a task whose name
    // element is missing looks up the previous task's result.
    std::string result_name;
    int32_t slot = 0;
    float checkpoint_cpu_time = 0;
    // Both checkpoint values start at -1 and stay there until some task in the set gives one.
    double checkpoint_fraction = -1;
    double checkpoint_elapsed = -1;
};

// Writes only the fields whose child is present, so the rest keep what the previous task left in
// values. When both "checkpoint_fraction_done" and "fraction_done" appear, the one later in the
// element wins.
void readActiveTask(const xmlNode* task, ActiveTask& values) {
    forEachChildElement(task, [&](const xmlNode* child) {
        if (hasName(child, "result_name"))
            values.result_name = elementText(child);
        else if (hasName(child, "slot"))
            values.slot = leadingInt32(elementText(child));
        else if (hasName(child, "checkpoint_cpu_time"))
            values.checkpoint_cpu_time = toFloat(leadingDouble(elementText(child)));
        else if (hasName(child, "checkpoint_fraction_done") || hasName(child, "fraction_done"))
            values.checkpoint_fraction = leadingDouble(elementText(child));
        else if (hasName(child, "checkpoint_elapsed_time"))
            values.checkpoint_elapsed = leadingDouble(elementText(child));
    });
}

// Unlike the other values of a task, its state is its own: a task that gives none has an
// unknown state (0, as the client counts an uninitialised task), not its neighbour's.
int32_t activeTaskState(const xmlNode* task) {
    // Starts at 0 for every call, and when several "active_task_state" children appear the last
    // one read is kept.
    int32_t state = 0;
    forEachChildElement(task, [&](const xmlNode* child) {
        if (hasName(child, "active_task_state")) state = leadingInt32(elementText(child));
    });
    return state;
}

// The children of the root element that the readers take; the others are passed over unread.
enum class RootChild {
    // Any name not in the table maps here, and readStateFile then skips that subtree without
    // expanding it.
    kOther,
    kWorkunit,
    kResult,
    kActiveTaskSet,
    kProject,
    kApp,
    kAppVersion,
    kRunRequest,
    kGpuRunRequest,
    kMajorVersion,
    kMinorVersion,
    kRelease,
};

// Compares the local name byte for byte against each of the eleven names in turn.
RootChild rootChildKind(const xmlChar* name) {
    static constexpr std::pair<const char*, RootChild> kKinds[] = {
        {"workunit", RootChild::kWorkunit},
        {"result", RootChild::kResult},
        {"active_task_set", RootChild::kActiveTaskSet},
        {"project", RootChild::kProject},
        {"app", RootChild::kApp},
        {"app_version", RootChild::kAppVersion},
        {"user_run_request", RootChild::kRunRequest},
        {"user_gpu_request", RootChild::kGpuRunRequest},
        {"core_client_major_version", RootChild::kMajorVersion},
        {"core_client_minor_version", RootChild::kMinorVersion},
        {"core_client_release", RootChild::kRelease},
    };
    // Returns at the first equal name; no two names in the table are equal.
    for (const auto& [wanted, kind] : kKinds)
        if (xmlStrcmp(name, reinterpret_cast<const xmlChar*>(wanted)) == 0) return kind;
    return RootChild::kOther;
}

// The project that elements read now belong to: the last one written before them.
uint32_t currentProject(const WorkunitList& list) {
    // Projects are only ever appended, so the last index is the most recent one. With three
    // projects read, later elements belong to index 2; before any project, they get wu::kNone.
    return list.projects.empty() ? wu::kNone : static_cast<uint32_t>(list.projects.size() - 1);
}

// The two flags are set by the mere presence of their element, whatever its text: a
// "suspended_via_gui" holding 0 still sets it.
void readProject(const xmlNode* node, WorkunitList& list) {
    Project project;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, "master_url"))
            project.master_url = elementText(child);
        else if (hasName(child, "project_name"))
            project.name = elementText(child);
        else if (hasName(child, "suspended_via_gui"))
            project.suspended_via_gui = true;
        else if (hasName(child, "dont_request_more_work"))
            project.dont_request_more_work = true;
    });
    // Its position in projects becomes its index, which currentProject hands to the apps, versions
    // and workunits that follow.
    list.projects.push_back(std::move(project));
}

void readApp(const xmlNode* node, WorkunitList& list) {
    // The project is fixed before the children are read, so it is the last project written before
    // this element.
    App app{currentProject(list), {}, {}};
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, "name"))
            app.name = elementText(child);
        else if (hasName(child, "user_friendly_name"))
            app.user_friendly_name = elementText(child);
    });
    list.apps.push_back(std::move(app));
}

// Joins the four fields with NUL bytes so that they cannot run together. Without a separator,
// project 1 with version 23 and project 12 with version 3 would give the same digits. Project 2,
// app "a", version 710 and no plan class give "2", NUL, "a", NUL, "710", NUL.
std::string versionKey(uint32_t project, std::string_view app_name, int32_t version_num,
                       std::string_view plan_class) {
    std::string key = std::to_string(project);
    key.append(1, '\0').append(app_name).append(1, '\0').append(std::to_string(version_num));
    return key.append(1, '\0').append(plan_class);
}

// try_emplace keeps the first position for a key. A later duplicate is still appended and its own
// position returned, but lookups keep finding the first one.
uint32_t addAppVersion(WorkunitList& list, AppVersion version) {
    const auto position = static_cast<uint32_t>(list.app_versions.size());
    list.version_lookup.try_emplace(
        versionKey(version.project, version.app_name, version.version_num, version.plan_class),
        position);
    list.app_versions.push_back(std::move(version));
    return position;
}

// When several "coproc" children are present, the type and count of the last one stand.
void readAppVersion(const xmlNode* node, WorkunitList& list) {
    AppVersion version;
    version.project = currentProject(list);
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, "app_name"))
            version.app_name = elementText(child);
        else if (hasName(child, "version_num"))
            version.version_num = leadingInt32(elementText(child));
        else if (hasName(child, "plan_class"))
            version.plan_class = elementText(child);
        else if (hasName(child, "avg_ncpus"))
            version.avg_ncpus = leadingDouble(elementText(child));
        else if (hasName(child, "flops"))
            version.flops = leadingDouble(elementText(child));
        else if (hasName(child, "coproc"))
            forEachChildElement(child, [&](const xmlNode* coproc) {
                if (hasName(coproc, "type"))
                    version.coproc_type = elementText(coproc);
                else if (hasName(coproc, "count"))
                    version.coproc_count = leadingDouble(elementText(coproc));
            });
    });
    // The returned position is not needed here; the lookup map already holds it.
    addAppVersion(list, std::move(version));
}

// The app version a result was given: its project's version of the workunit's application
// with the result's version number and plan class. A result naming one the state file does not
// list gets a record of its own, so that its plan class is still known.
uint32_t appVersionOf(WorkunitList& list, const wu& record, int32_t version_num,
                      std::string plan_class) {
    // The key uses the workunit's project and application, not the result's, since a result names
    // neither.
    const auto found = list.version_lookup.find(
        versionKey(record.project, record.app_name, version_num, plan_class));
    if (found != list.version_lookup.end()) return found->second;
    AppVersion unlisted;
    unlisted.project = record.project;
    unlisted.app_name = record.app_name;
    unlisted.version_num = version_num;
    unlisted.plan_class = std::move(plan_class);
    // Marks a record that was made for a result rather than read from an "app_version" element.
    unlisted.listed = false;
    return addAppVersion(list, std::move(unlisted));
}

void readRootChild(RootChild kind, const xmlNode* node, const std::string& slotsPath,
                   WorkunitList& list, std::ostream& out, std::ostream& err) {
    switch (kind) {
        case RootChild::kWorkunit: {
            // A fresh spare record: values of a result or task whose workunit was missing must
            // not pass on to this workunit.
            wu& spare = spareRecord(list);
            // The spare is reset before parsing, so that fields parseWorkunit does not set start
            // from newWu's values.
            spare = newWu();
            parseWorkunit(node, spare);
            // Set after parsing because parseWorkunit does not touch the project, and before
            // commitSpare so that the committed record carries it.
            spare.project = currentProject(list);
            commitSpare(list);
            break;
        }
        case RootChild::kProject:
            readProject(node, list);
            break;
        case RootChild::kApp:
            readApp(node, list);
            break;
        case RootChild::kAppVersion:
            readAppVersion(node, list);
            break;
        case RootChild::kRunRequest:
            // These five client values each take the leading integer of the element's own text.
            list.client.run_request = leadingInt32(elementText(node));
            break;
        case RootChild::kGpuRunRequest:
            list.client.gpu_run_request = leadingInt32(elementText(node));
            break;
        case RootChild::kMajorVersion:
            list.client.major_version = leadingInt32(elementText(node));
            break;
        case RootChild::kMinorVersion:
            list.client.minor_version = leadingInt32(elementText(node));
            break;
        case RootChild::kRelease:
            list.client.release = leadingInt32(elementText(node));
            break;
        case RootChild::kResult:
            parseResult(node, list, out);
            break;
        case RootChild::kActiveTaskSet:
            parseActive(node, slotsPath, list, out, err);
            break;
        case RootChild::kOther:
            break;
    }
}

}  // namespace

// The workunit's version number is kept as text; parseResult reads an integer from it only when
// the result gives none of its own.
void parseWorkunit(const xmlNode* cur, wu& currwu) {
    forEachChildElement(cur, [&](const xmlNode* child) {
        if (hasName(child, "name"))
            currwu.name = elementText(child);
        else if (hasName(child, "app_name"))
            currwu.app_name = elementText(child);
        else if (hasName(child, "version_num"))
            currwu.app_version = elementText(child);
        else if (hasName(child, "rsc_fpops_est"))
            currwu.rsc_fpops_est = leadingDouble(elementText(child));
    });
}

// Gathers into a fresh temporary and then copies each field onto the found record. A field the
// result lacks therefore takes newWu's value rather than keeping what the record held before.
void parseResult(const xmlNode* cur, WorkunitList& list, std::ostream& out) {
    wu tempwu = newWu();
    std::string plan_class;
    forEachChildElement(cur, [&](const xmlNode* child) {
        if (hasName(child, "wu_name"))
            tempwu.name = elementText(child);
        else if (hasName(child, "received_time"))
            tempwu.received_time = truncateToInt64(leadingDouble(elementText(child)));
        else if (hasName(child, "final_elapsed_time"))
            tempwu.final_elapsed_time = leadingDouble(elementText(child));
        else if (hasName(child, "exit_status"))
            tempwu.exit_status = leadingInt32(elementText(child));
        else if (hasName(child, "version_num"))
            tempwu.result_version = leadingInt32(elementText(child));
        else if (hasName(child, "plan_class"))
            plan_class = elementText(child);
        else if (hasName(child, "ready_to_report"))
            tempwu.ready_to_report = true;
        else if (hasName(child, "got_server_ack"))
            tempwu.got_server_ack = true;
        else if (hasName(child, "suspended_via_gui"))
            tempwu.suspended_via_gui = true;
        else if (hasName(child, "report_deadline"))
            tempwu.report_deadline = leadingInteger(elementText(child));
        else if (hasName(child, "final_cpu_time"))
            tempwu.final_cpu_time = toFloat(leadingDouble(elementText(child)));
        else if (hasName(child, "state"))
            tempwu.state = leadingInt32(elementText(child));
        else if (hasName(child, "name"))
            tempwu.actname = elementText(child);
    });
    // Found by workunit name, so the result must come after the "workunit" element it names.
    wu& found = findWu(list, tempwu.name, kByWorkunitName, out);
    found.report_deadline = tempwu.report_deadline;
    found.final_cpu_time = tempwu.final_cpu_time;
    found.state = tempwu.state;
    // Only states 4 and 5 set progress to 100; every other state resets it to 0.
    found.current_progress = (found.state == 5 || found.state == 4) ? 100.0f : 0.0f;
    found.in_progress = false;  // the result's own state now stands
    found.received_time = tempwu.received_time;
    found.final_elapsed_time = tempwu.final_elapsed_time;
    found.exit_status = tempwu.exit_status;
    found.result_version = tempwu.result_version;
    found.ready_to_report = tempwu.ready_to_report;
    found.got_server_ack = tempwu.got_server_ack;
    found.suspended_via_gui = tempwu.suspended_via_gui;
    // A negative result_version falls back to the workunit's version text: "710" gives 710.
    const int32_t version_num =
        tempwu.result_version >= 0 ? tempwu.result_version : leadingInt32(found.app_version);
    // plan_class is empty when the result has none, and that empty value is part of the lookup
    // key.
    found.version_index = appVersionOf(list, found, version_num, std::move(plan_class));
    setActname(list, found, std::move(tempwu.actname));
}

void parseActive(const xmlNode* cur, const std::string& slotsPath, WorkunitList& list,
                 std::ostream& out, std::ostream& err) {
    // One ActiveTask serves the whole set; this is what lets a missing child take the previous
    // task's value.
    ActiveTask task;
    forEachChildElement(cur, [&](const xmlNode* child) {
        // Children other than "active_task" are ignored.
        if (!hasName(child, "active_task")) return;
        readActiveTask(child, task);
        wu& currwu = findWu(list, task.result_name, kByResultName, out);
        // The state is read fresh for each task, unlike the values carried in task.
        currwu.active_task_state = activeTaskState(child);
        currwu.slot = task.slot;
        currwu.cpu_used = task.checkpoint_cpu_time;
        currwu.checkpoint_fraction = task.checkpoint_fraction;
        currwu.checkpoint_elapsed = task.checkpoint_elapsed;
        // Counts each "active_task" element, whichever record findWu returned for it.
        ++list.totalslots;
        // The slot is stored before this point because slotStartTime takes currwu.slot. start_time
        // is left unchanged when it returns nothing.
        updateProgress(currwu, slotsPath, err);
        if (const auto started = slotStartTime(slotsPath, currwu.slot))
            currwu.start_time = *started;
    });
}

// Streams the file and builds a tree only for each wanted child of the root, one at a time, so at
// most one such subtree is held in memory. Records fill in document order, which is why the order
// of elements matters.
ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err) {
    StateInput input = openStateInput(path);
    // The file could not be opened or set up for reading.
    if (!input.reader) return ReadStatus::kNotParsed;
    xmlTextReader* reader = input.reader.get();
    bool seen_root = false;
    // The reader returns 1 while a node was read, 0 at the end and -1 on an error.
    int status = xmlTextReaderRead(reader);
    while (status == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        // The client writes no document type; one could declare entities that expand
        // without bound or load outside files, so a file with one is refused.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) return ReadStatus::kNotParsed;
        // Any element at depth 0 counts as the root; its name is not checked.
        if (type == XML_READER_TYPE_ELEMENT && depth == 0) seen_root = true;
        // Children of the root are handled whole here and never descended into by
        // xmlTextReaderRead.
        if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
            const RootChild kind = rootChildKind(xmlTextReaderConstLocalName(reader));
            if (kind != RootChild::kOther) {
                // Expanding builds the subtree for the readers; a null result means the subtree
                // could not be parsed.
                const xmlNode* node = xmlTextReaderExpand(reader);
                if (!node) return ReadStatus::kNotParsed;
                readRootChild(kind, node, slotsPath, list, out, err);
            }
            // The continue is needed because calling xmlTextReaderRead here as well would step
            // into, or past, the next sibling.
            status = xmlTextReaderNext(reader);  // past the subtree, which is freed
            continue;
        }
        status = xmlTextReaderRead(reader);
    }
    // An error met midway still gives kNotParsed, even though list may already hold records read
    // before it.
    if (status < 0) return ReadStatus::kNotParsed;
    // kEmpty when the reading ended cleanly but no root element was ever reached.
    return seen_root ? ReadStatus::kOk : ReadStatus::kEmpty;
}

}  // namespace tovrik

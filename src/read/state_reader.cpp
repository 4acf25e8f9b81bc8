// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/state_reader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "read/files.h"
#include "read/slot_progress.h"
#include "read/xml_input.h"
#include "read/xml_parser.h"

namespace tovrik {
namespace {

// The names of the elements the readers take. Where a name counts depends on where the element
// stands: "name" is a workunit's, a result's or an app's, by its parent.
enum class Name : uint8_t {
    kOther,
    // Children of the root.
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
    // Their children, and the children of an active task and of an app version's coproc.
    kName,
    kAppName,
    kVersionNum,
    kRscFpopsEst,
    kWuName,
    kReceivedTime,
    kFinalElapsedTime,
    kExitStatus,
    kPlanClass,
    kReadyToReport,
    kGotServerAck,
    kSuspendedViaGui,
    kReportDeadline,
    kFinalCpuTime,
    kState,
    kActiveTask,
    kResultName,
    kSlot,
    kCheckpointCpuTime,
    kCheckpointFractionDone,
    kFractionDone,
    kCheckpointElapsedTime,
    kActiveTaskState,
    kMasterUrl,
    kProjectName,
    kDontRequestMoreWork,
    kUserFriendlyName,
    kAvgNcpus,
    kFlops,
    kCoproc,
    kType,
    kCount,
};

constexpr std::pair<const char*, Name> kNames[] = {
    {"workunit", Name::kWorkunit},
    {"result", Name::kResult},
    {"active_task_set", Name::kActiveTaskSet},
    {"project", Name::kProject},
    {"app", Name::kApp},
    {"app_version", Name::kAppVersion},
    {"user_run_request", Name::kRunRequest},
    {"user_gpu_request", Name::kGpuRunRequest},
    {"core_client_major_version", Name::kMajorVersion},
    {"core_client_minor_version", Name::kMinorVersion},
    {"core_client_release", Name::kRelease},
    {"name", Name::kName},
    {"app_name", Name::kAppName},
    {"version_num", Name::kVersionNum},
    {"rsc_fpops_est", Name::kRscFpopsEst},
    {"wu_name", Name::kWuName},
    {"received_time", Name::kReceivedTime},
    {"final_elapsed_time", Name::kFinalElapsedTime},
    {"exit_status", Name::kExitStatus},
    {"plan_class", Name::kPlanClass},
    {"ready_to_report", Name::kReadyToReport},
    {"got_server_ack", Name::kGotServerAck},
    {"suspended_via_gui", Name::kSuspendedViaGui},
    {"report_deadline", Name::kReportDeadline},
    {"final_cpu_time", Name::kFinalCpuTime},
    {"state", Name::kState},
    {"active_task", Name::kActiveTask},
    {"result_name", Name::kResultName},
    {"slot", Name::kSlot},
    {"checkpoint_cpu_time", Name::kCheckpointCpuTime},
    {"checkpoint_fraction_done", Name::kCheckpointFractionDone},
    {"fraction_done", Name::kFractionDone},
    {"checkpoint_elapsed_time", Name::kCheckpointElapsedTime},
    {"active_task_state", Name::kActiveTaskState},
    {"master_url", Name::kMasterUrl},
    {"project_name", Name::kProjectName},
    {"dont_request_more_work", Name::kDontRequestMoreWork},
    {"user_friendly_name", Name::kUserFriendlyName},
    {"avg_ncpus", Name::kAvgNcpus},
    {"flops", Name::kFlops},
    {"coproc", Name::kCoproc},
    {"type", Name::kType},
    {"count", Name::kCount},
};

// The parser keeps one copy of each element name in its dictionary and hands out that copy,
// so a name is known by its address once it has been compared the first time. The names are
// not put into the dictionary beforehand: that would change how the library hashes every name.
class NameTable {
  public:
    NameTable() : slots_(256) {}

    Name find(const xmlChar* key) {
        size_t i = slot(key);
        for (; slots_[i].key; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == key) return slots_[i].name;
        const Name name = compare(key);
        slots_[i] = {key, name};
        if (2 * ++used_ > slots_.size()) grow();
        return name;
    }

  private:
    struct Slot {
        const xmlChar* key = nullptr;
        Name name = Name::kOther;
    };

    static Name compare(const xmlChar* key) {
        for (const auto& [text, name] : kNames)
            if (std::strcmp(reinterpret_cast<const char*>(key), text) == 0) return name;
        return Name::kOther;
    }

    size_t slot(const xmlChar* key) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15u) >> 32) &
               (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, {});
        for (const Slot& entry : old) {
            if (!entry.key) continue;
            size_t i = slot(entry.key);
            while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = entry;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The values of one "active_task". Kept from task to task, so that a child missing from a task
// takes the value of the task before it: the client writes every child, so only a damaged file
// lacks one, and the report of such a file stays the same from one release to the next.
struct ActiveTask {
    std::string result_name;
    int32_t slot = 0;
    float checkpoint_cpu_time = 0;
    double checkpoint_fraction = -1;
    double checkpoint_elapsed = -1;
};

// The project that elements read now belong to: the last one written before them.
uint32_t currentProject(const WorkunitList& list) {
    return list.projects.empty() ? wu::kNone : static_cast<uint32_t>(list.projects.size() - 1);
}

std::string versionKey(uint32_t project, std::string_view app_name, int32_t version_num,
                       std::string_view plan_class) {
    std::string key = std::to_string(project);
    key.append(1, '\0').append(app_name).append(1, '\0').append(std::to_string(version_num));
    return key.append(1, '\0').append(plan_class);
}

uint32_t addAppVersion(WorkunitList& list, AppVersion version) {
    const auto position = static_cast<uint32_t>(list.app_versions.size());
    list.version_lookup.try_emplace(
        versionKey(version.project, version.app_name, version.version_num, version.plan_class),
        position);
    list.app_versions.push_back(std::move(version));
    return position;
}

// The app version a result was given: its project's version of the workunit's application
// with the result's version number and plan class. A result naming one the state file does not
// list gets a record of its own, so that its plan class is still known.
// last is the answer to the lookup before: results of one application come one after another.
uint32_t appVersionOf(WorkunitList& list, const wu& record, int32_t version_num,
                      std::string plan_class, uint32_t last) {
    if (last < list.app_versions.size()) {
        const AppVersion& version = list.app_versions[last];
        if (version.project == record.project && version.version_num == version_num &&
            version.app_name == record.app_name && version.plan_class == plan_class)
            return last;  // the first with this key, as the table lookup would answer
    }
    const auto found = list.version_lookup.find(
        versionKey(record.project, record.app_name, version_num, plan_class));
    if (found != list.version_lookup.end()) return found->second;
    AppVersion unlisted;
    unlisted.project = record.project;
    unlisted.app_name = record.app_name;
    unlisted.version_num = version_num;
    unlisted.plan_class = std::move(plan_class);
    unlisted.listed = false;
    return addAppVersion(list, std::move(unlisted));
}

// Completes the record of a result's workunit from the values read of the result.
void commitResult(WorkunitList& list, wu& result, std::string plan_class, uint32_t& last_version,
                  std::ostream& out) {
    wu& found = findWu(list, result.name, kByWorkunitName, out);
    found.report_deadline = result.report_deadline;
    found.final_cpu_time = result.final_cpu_time;
    found.state = result.state;
    found.current_progress = (found.state == 5 || found.state == 4) ? 100.0f : 0.0f;
    found.in_progress = false;  // the result's own state now stands
    found.received_time = result.received_time;
    found.final_elapsed_time = result.final_elapsed_time;
    found.exit_status = result.exit_status;
    found.result_version = result.result_version;
    found.ready_to_report = result.ready_to_report;
    found.got_server_ack = result.got_server_ack;
    found.suspended_via_gui = result.suspended_via_gui;
    const int32_t version_num =
        result.result_version >= 0 ? result.result_version : leadingInt32(found.app_version);
    found.version_index =
        appVersionOf(list, found, version_num, std::move(plan_class), last_version);
    last_version = found.version_index;
    setActname(list, found, std::move(result.actname));
}

// Updates the record of an active task's result: slot, checkpoint, progress from the slot
// directory, and start time.
void commitActiveTask(WorkunitList& list, const ActiveTask& task, int32_t state,
                      const std::string& slotsPath, std::ostream& out, std::ostream& err) {
    wu& currwu = findWu(list, task.result_name, kByResultName, out);
    currwu.active_task_state = state;
    currwu.slot = task.slot;
    currwu.cpu_used = task.checkpoint_cpu_time;
    currwu.checkpoint_fraction = task.checkpoint_fraction;
    currwu.checkpoint_elapsed = task.checkpoint_elapsed;
    ++list.totalslots;
    updateProgress(currwu, slotsPath, err);
    if (const auto started = slotStartTime(slotsPath, currwu.slot)) currwu.start_time = *started;
}

// One reading of the state file as the parser reports it, element by element. Only the
// children of the root, their children, and the children of an active task or of an app
// version's coproc are looked at; a value is the text directly inside its element.
struct Reading {
    WorkunitList& list;
    const std::string& slotsPath;
    std::ostream& out;
    std::ostream& err;
    xmlParserCtxt* parser = nullptr;
    NameTable names;

    size_t open = 0;  // elements open; the innermost one's depth below the root is open - 1
    bool seen_root = false;
    bool failed = false;         // refused or beyond a limit, whatever the parser says
    Name top = Name::kOther;     // the open child of the root
    Name middle = Name::kOther;  // the open active task or coproc below it
    Name field = Name::kOther;   // the open element whose text is a value
    size_t field_open = 0;       // open while that element is the innermost one
    std::string text;            // the value's text so far

    wu result;  // a result's values, until its end
    std::string plan_class;
    uint32_t last_version = wu::kNone;  // the app version the result before was given
    ActiveTask task;                    // carried from task to task within one active_task_set
    int32_t task_state = 0;
    Project project;
    App app;
    AppVersion version;

    // The parser drops white space between elements (the client's indentation) the way it
    // would when it builds a tree: whether a run of blanks is dropped depends on whether the
    // innermost element's first and last children are text. These stand-in nodes tell it.
    xmlNode element{};
    xmlNode text_node{};
    xmlNode other_node{};
    std::vector<xmlNode*> first_children;  // of each enclosing element
    // Length of the text the innermost element ends with. A text node longer than the
    // library's limit is refused, as the tree builder refuses it.
    size_t text_run = 0;

    Reading(WorkunitList& l, const std::string& s, std::ostream& o, std::ostream& e)
        : list(l), slotsPath(s), out(o), err(e) {
        element.type = XML_ELEMENT_NODE;
        text_node.type = XML_TEXT_NODE;
        other_node.type = XML_ELEMENT_NODE;
    }

    void fail() {
        failed = true;
        xmlStopParser(parser);
    }

    void beginField(Name name) {
        field = name;
        field_open = open;
        text.clear();
    }

    void addChild(xmlNode* kind) {
        element.last = kind;
        if (!element.children) element.children = kind;
    }

    void startElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    void endElement();
    void startChild(Name name);
    void startGrandchild(Name name);
    void endField();
    void endTop();
};

void Reading::startElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    // The tree builder refuses elements nested deeper than this.
    if (open > xmlParserMaxDepth) return fail();
    if (open > 0) {
        addChild(&other_node);
        first_children.push_back(element.children);
    }
    element.children = element.last = nullptr;
    parser->node = &element;
    text_run = 0;
    const size_t depth = open++;
    if (depth == 0) {
        seen_root = true;
        return;
    }
    if (depth > 3 || (depth > 1 && top == Name::kOther)) return;
    // A prefix that no namespace declaration binds stays part of the name.
    const Name name = prefix && !uri ? Name::kOther : names.find(localname);
    if (depth == 1)
        startChild(name);
    else if (depth == 2)
        startGrandchild(name);
    else if ((middle == Name::kActiveTask &&
              (name == Name::kResultName || name == Name::kSlot ||
               name == Name::kCheckpointCpuTime || name == Name::kCheckpointFractionDone ||
               name == Name::kFractionDone || name == Name::kCheckpointElapsedTime ||
               name == Name::kActiveTaskState)) ||
             (middle == Name::kCoproc && (name == Name::kType || name == Name::kCount)))
        beginField(name);
}

void Reading::startChild(Name name) {
    top = name <= Name::kRelease ? name : Name::kOther;
    switch (top) {
        case Name::kWorkunit:
            // A fresh spare record: values of a result or task whose workunit was missing
            // must not pass on to this workunit.
            spareRecord(list) = newWu();
            break;
        case Name::kResult:
            result = newWu();
            plan_class.clear();
            break;
        case Name::kActiveTaskSet:
            task = ActiveTask{};
            break;
        case Name::kProject:
            project = Project{};
            break;
        case Name::kApp:
            app = App{currentProject(list), {}, {}};
            break;
        case Name::kAppVersion:
            version = AppVersion{};
            version.project = currentProject(list);
            break;
        case Name::kRunRequest:
        case Name::kGpuRunRequest:
        case Name::kMajorVersion:
        case Name::kMinorVersion:
        case Name::kRelease:
            beginField(top);
            break;
        default:
            break;
    }
}

void Reading::startGrandchild(Name name) {
    switch (top) {
        case Name::kWorkunit:
            if (name == Name::kName || name == Name::kAppName || name == Name::kVersionNum ||
                name == Name::kRscFpopsEst)
                beginField(name);
            break;
        case Name::kResult:
            if (name == Name::kReadyToReport)
                result.ready_to_report = true;
            else if (name == Name::kGotServerAck)
                result.got_server_ack = true;
            else if (name == Name::kSuspendedViaGui)
                result.suspended_via_gui = true;
            else if (name == Name::kWuName || name == Name::kReceivedTime ||
                     name == Name::kFinalElapsedTime || name == Name::kExitStatus ||
                     name == Name::kVersionNum || name == Name::kPlanClass ||
                     name == Name::kReportDeadline || name == Name::kFinalCpuTime ||
                     name == Name::kState || name == Name::kName)
                beginField(name);
            break;
        case Name::kActiveTaskSet:
            if (name == Name::kActiveTask) {
                middle = name;
                // Unlike the other values of a task, its state is its own: a task that gives
                // none has an unknown state (0, as the client counts an uninitialised task).
                task_state = 0;
            }
            break;
        case Name::kProject:
            if (name == Name::kSuspendedViaGui)
                project.suspended_via_gui = true;
            else if (name == Name::kDontRequestMoreWork)
                project.dont_request_more_work = true;
            else if (name == Name::kMasterUrl || name == Name::kProjectName)
                beginField(name);
            break;
        case Name::kApp:
            if (name == Name::kName || name == Name::kUserFriendlyName) beginField(name);
            break;
        case Name::kAppVersion:
            if (name == Name::kCoproc)
                middle = name;
            else if (name == Name::kAppName || name == Name::kVersionNum ||
                     name == Name::kPlanClass || name == Name::kAvgNcpus || name == Name::kFlops)
                beginField(name);
            break;
        default:
            break;
    }
}

void Reading::endField() {
    const Name name = field;
    field = Name::kOther;
    if (middle == Name::kActiveTask) {
        switch (name) {
            case Name::kResultName:
                task.result_name = text;
                break;
            case Name::kSlot:
                task.slot = leadingInt32(text);
                break;
            case Name::kCheckpointCpuTime:
                task.checkpoint_cpu_time = toFloat(leadingDouble(text));
                break;
            case Name::kCheckpointFractionDone:
            case Name::kFractionDone:
                task.checkpoint_fraction = leadingDouble(text);
                break;
            case Name::kCheckpointElapsedTime:
                task.checkpoint_elapsed = leadingDouble(text);
                break;
            case Name::kActiveTaskState:
                task_state = leadingInt32(text);
                break;
            default:
                break;
        }
        return;
    }
    if (middle == Name::kCoproc) {
        if (name == Name::kType)
            version.coproc_type = text;
        else if (name == Name::kCount)
            version.coproc_count = leadingDouble(text);
        return;
    }
    switch (top) {
        case Name::kWorkunit: {
            wu& spare = spareRecord(list);
            if (name == Name::kName)
                spare.name = text;
            else if (name == Name::kAppName)
                spare.app_name = text;
            else if (name == Name::kVersionNum)
                spare.app_version = text;
            else if (name == Name::kRscFpopsEst)
                spare.rsc_fpops_est = leadingDouble(text);
            break;
        }
        case Name::kResult:
            switch (name) {
                case Name::kWuName:
                    result.name = text;
                    break;
                case Name::kReceivedTime:
                    result.received_time = truncateToInt64(leadingDouble(text));
                    break;
                case Name::kFinalElapsedTime:
                    result.final_elapsed_time = leadingDouble(text);
                    break;
                case Name::kExitStatus:
                    result.exit_status = leadingInt32(text);
                    break;
                case Name::kVersionNum:
                    result.result_version = leadingInt32(text);
                    break;
                case Name::kPlanClass:
                    plan_class = text;
                    break;
                case Name::kReportDeadline:
                    result.report_deadline = leadingInteger(text);
                    break;
                case Name::kFinalCpuTime:
                    result.final_cpu_time = toFloat(leadingDouble(text));
                    break;
                case Name::kState:
                    result.state = leadingInt32(text);
                    break;
                case Name::kName:
                    result.actname = text;
                    break;
                default:
                    break;
            }
            break;
        case Name::kProject:
            if (name == Name::kMasterUrl)
                project.master_url = text;
            else if (name == Name::kProjectName)
                project.name = text;
            break;
        case Name::kApp:
            if (name == Name::kName)
                app.name = text;
            else if (name == Name::kUserFriendlyName)
                app.user_friendly_name = text;
            break;
        case Name::kAppVersion:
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
            break;
        case Name::kRunRequest:
            list.client.run_request = leadingInt32(text);
            break;
        case Name::kGpuRunRequest:
            list.client.gpu_run_request = leadingInt32(text);
            break;
        case Name::kMajorVersion:
            list.client.major_version = leadingInt32(text);
            break;
        case Name::kMinorVersion:
            list.client.minor_version = leadingInt32(text);
            break;
        case Name::kRelease:
            list.client.release = leadingInt32(text);
            break;
        default:
            break;
    }
}

void Reading::endTop() {
    switch (top) {
        case Name::kWorkunit:
            spareRecord(list).project = currentProject(list);
            commitSpare(list);
            break;
        case Name::kResult:
            commitResult(list, result, std::move(plan_class), last_version, out);
            break;
        case Name::kProject:
            list.projects.push_back(std::move(project));
            break;
        case Name::kApp:
            list.apps.push_back(std::move(app));
            break;
        case Name::kAppVersion:
            addAppVersion(list, std::move(version));
            break;
        default:
            break;
    }
    top = Name::kOther;
}

void Reading::endElement() {
    const size_t depth = --open;
    if (field != Name::kOther && open + 1 == field_open) endField();
    if (depth == 2 && middle != Name::kOther) {
        if (middle == Name::kActiveTask)
            commitActiveTask(list, task, task_state, slotsPath, out, err);
        middle = Name::kOther;
    } else if (depth == 1) {
        endTop();
    }
    text_run = 0;
    if (depth == 0) {
        parser->node = nullptr;
        return;
    }
    // The element just closed is its parent's last child.
    element.children = first_children.back();
    element.last = &other_node;
    first_children.pop_back();
}

Reading& readingOf(void* context) {
    return *static_cast<Reading*>(context);
}

void onStartElement(void* context, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**) {
    readingOf(context).startElement(localname, prefix, uri);
}

void onEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    readingOf(context).endElement();
}

void onCharacters(void* context, const xmlChar* characters, int length) {
    Reading& reading = readingOf(context);
    if (reading.open == 0) return;  // nothing belongs to the document outside its root
    const auto size = static_cast<size_t>(length);
    if (reading.text_run > 0 && reading.text_run + size > XML_MAX_TEXT_LENGTH)
        return reading.fail();
    reading.text_run += size;
    reading.addChild(&reading.text_node);
    if (reading.field != Name::kOther && reading.open == reading.field_open)
        reading.text.append(reinterpret_cast<const char*>(characters), size);
}

void onCData(void* context, const xmlChar* characters, int length) {
    Reading& reading = readingOf(context);
    if (reading.open == 0) return;
    reading.text_run = 0;
    reading.addChild(&reading.other_node);
    if (reading.field != Name::kOther && reading.open == reading.field_open)
        reading.text.append(reinterpret_cast<const char*>(characters), static_cast<size_t>(length));
}

// A comment or processing instruction: a child of its element that is not text.
void onOtherChild(Reading& reading) {
    if (reading.open == 0) return;
    reading.text_run = 0;
    reading.addChild(&reading.other_node);
}

void onComment(void* context, const xmlChar*) {
    onOtherChild(readingOf(context));
}

void onProcessingInstruction(void* context, const xmlChar*, const xmlChar*) {
    onOtherChild(readingOf(context));
}

// The client writes no document type; one could declare entities that expand without bound
// or load outside files, so a file with one is refused before its declarations are read.
void onDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    readingOf(context).fail();
}

// The library says nothing of its own: the run's own message tells of a failed reading. A fatal
// error ends the reading there; after one the library would only go on looking for more.
void onError(void* context, xmlError* error) {
    if (error && error->level == XML_ERR_FATAL) readingOf(context).fail();
}

xmlSAXHandler saxHandler() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    sax.cdataBlock = onCData;
    sax.comment = onComment;
    sax.processingInstruction = onProcessingInstruction;
    sax.internalSubset = onDocumentType;
    sax.serror = onError;
    return sax;
}

int readInput(void* context, char* buffer, int size) {
    return readMended(*static_cast<MendedInput*>(context), buffer, size);
}

// The parser pulls the mended bytes as it needs them; handed them in chunks, it would first look
// ahead for the end of every tag and text before parsing it. The mended bytes are UTF-8
// whatever an XML declaration claims: decoding them again as the declared encoding would garble
// names or fail with messages of the library's own, so the declaration is ignored, and no
// converter stands between the bytes and the parser. A UTF-8 byte order mark is skipped.
XmlParser makeParser(Reading& reading, MendedInput& input) {
    static const xmlSAXHandler sax = saxHandler();
    XmlParser parser(xmlCreateIOParserCtxt(const_cast<xmlSAXHandler*>(&sax), &reading, readInput,
                                           nullptr, &input, XML_CHAR_ENCODING_NONE));
    if (parser) xmlCtxtUseOptions(parser.get(), kParseOptions | XML_PARSE_NOBLANKS);
    return parser;
}

}  // namespace

ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err) {
    Fd file(openRegularFile(path));
    if (file.fd < 0) return ReadStatus::kNotParsed;
    Reading reading(list, slotsPath, out, err);
    MendedInput input(file.fd);
    const XmlParser parser = makeParser(reading, input);
    if (!parser) return ReadStatus::kNotParsed;
    reading.parser = parser.get();
    const bool parsed = xmlParseDocument(parser.get()) == 0;
    if (!parsed || reading.failed || input.failed || !parser->wellFormed)
        return ReadStatus::kNotParsed;
    return reading.seen_root ? ReadStatus::kOk : ReadStatus::kEmpty;
}

}  // namespace tovrik

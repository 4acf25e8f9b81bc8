#include "state_reader.h"

#include <ostream>

#include "slot_progress.h"
#include "xml_input.h"
#include "xml_text.h"

namespace tovrik {
namespace {

template <typename Visit>
void forEachChildElement(const xmlNode* parent, Visit visit) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) visit(child);
}

// The values of one "active_task". Kept from task to task, so that a child missing from a task
// takes the value of the task before it, as the records of the original reader did.
struct ActiveTask {
    std::string result_name;
    int32_t slot = 0;
    float checkpoint_cpu_time = 0;
    double checkpoint_fraction = -1;
    double checkpoint_elapsed = -1;
};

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

// The children of the root element that the readers take; the others are passed over unread.
enum class RootChild { kOther, kWorkunit, kResult, kActiveTaskSet };

RootChild rootChildKind(const xmlChar* name) {
    const auto is = [name](const char* wanted) {
        return xmlStrcmp(name, reinterpret_cast<const xmlChar*>(wanted)) == 0;
    };
    if (is("workunit")) return RootChild::kWorkunit;
    if (is("result")) return RootChild::kResult;
    if (is("active_task_set")) return RootChild::kActiveTaskSet;
    return RootChild::kOther;
}

void readRootChild(RootChild kind, const xmlNode* node, const std::string& slotsPath,
                   WorkunitList& list, std::ostream& out, std::ostream& err) {
    switch (kind) {
        case RootChild::kWorkunit: {
            // A fresh spare record: values of a result or task whose workunit was missing must
            // not pass on to this workunit.
            wu& spare = spareRecord(list);
            spare = newWu();
            parseWorkunit(node, spare);
            commitSpare(list);
            break;
        }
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

void parseWorkunit(const xmlNode* cur, wu& currwu) {
    forEachChildElement(cur, [&](const xmlNode* child) {
        if (hasName(child, "name"))
            currwu.name = elementText(child);
        else if (hasName(child, "app_name"))
            currwu.app_name = elementText(child);
        else if (hasName(child, "version_num"))
            currwu.app_version = elementText(child);
    });
}

void parseResult(const xmlNode* cur, WorkunitList& list, std::ostream& out) {
    wu tempwu = newWu();
    forEachChildElement(cur, [&](const xmlNode* child) {
        if (hasName(child, "wu_name"))
            tempwu.name = elementText(child);
        else if (hasName(child, "report_deadline"))
            tempwu.report_deadline = leadingInteger(elementText(child));
        else if (hasName(child, "final_cpu_time"))
            tempwu.final_cpu_time = toFloat(leadingDouble(elementText(child)));
        else if (hasName(child, "state"))
            tempwu.state = leadingInt32(elementText(child));
        else if (hasName(child, "name"))
            tempwu.actname = elementText(child);
    });
    wu& found = findWu(list, tempwu.name, kByWorkunitName, out);
    found.report_deadline = tempwu.report_deadline;
    found.final_cpu_time = tempwu.final_cpu_time;
    found.state = tempwu.state;
    found.current_progress = (found.state == 5 || found.state == 4) ? 100.0f : 0.0f;
    found.in_progress = false;  // the result's own state now stands
    setActname(list, found, std::move(tempwu.actname));
}

void parseActive(const xmlNode* cur, const std::string& slotsPath, WorkunitList& list,
                 std::ostream& out, std::ostream& err) {
    ActiveTask task;
    forEachChildElement(cur, [&](const xmlNode* child) {
        if (!hasName(child, "active_task")) return;
        readActiveTask(child, task);
        wu& currwu = findWu(list, task.result_name, kByResultName, out);
        currwu.slot = task.slot;
        currwu.cpu_used = task.checkpoint_cpu_time;
        currwu.checkpoint_fraction = task.checkpoint_fraction;
        currwu.checkpoint_elapsed = task.checkpoint_elapsed;
        ++list.totalslots;
        updateProgress(currwu, slotsPath, err);
        if (const auto started = slotStartTime(slotsPath, currwu.slot))
            currwu.start_time = *started;
    });
}

ReadStatus readStateFile(const std::string& path, const std::string& slotsPath, WorkunitList& list,
                         std::ostream& out, std::ostream& err) {
    StateInput input = openStateInput(path);
    if (!input.reader) return ReadStatus::kNotParsed;
    xmlTextReader* reader = input.reader.get();
    bool seen_root = false;
    int status = xmlTextReaderRead(reader);
    while (status == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        // The client writes no document type; one could declare entities that expand
        // without bound or load outside files, so a file with one is refused.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) return ReadStatus::kNotParsed;
        if (type == XML_READER_TYPE_ELEMENT && depth == 0) seen_root = true;
        if (type == XML_READER_TYPE_ELEMENT && depth == 1) {
            const RootChild kind = rootChildKind(xmlTextReaderConstLocalName(reader));
            if (kind != RootChild::kOther) {
                const xmlNode* node = xmlTextReaderExpand(reader);
                if (!node) return ReadStatus::kNotParsed;
                readRootChild(kind, node, slotsPath, list, out, err);
            }
            status = xmlTextReaderNext(reader);  // past the subtree, which is freed
            continue;
        }
        status = xmlTextReaderRead(reader);
    }
    if (status < 0) return ReadStatus::kNotParsed;
    return seen_root ? ReadStatus::kOk : ReadStatus::kEmpty;
}

}  // namespace tovrik

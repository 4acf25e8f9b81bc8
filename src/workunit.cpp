/*
 * Keeps a list of wu records with two indexes: by_name from a workunit name to its position, and
 * by_actname from a hash of the actname to a min-heap of positions. The last record serves as a
 * spare that callers fill, and commitSpare indexes it and appends a fresh spare. A failed lookup
 * prints a message and returns the spare, so callers always get a reference. Heap entries left
 * behind when an actname changes are pruned only when a lookup reaches them.
 */
#include "workunit.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace tovrik {
namespace {

// Different names can share a hash, so findByActname compares the actual names.
uint64_t actnameKey(std::string_view actname) {
    return std::hash<std::string_view>{}(actname);
}

void indexActname(WorkunitList& list, uint32_t position) {
    auto& heap = list.by_actname[actnameKey(list.records[position].actname)];
    heap.push_back(position);
    // std::greater makes a min-heap: its front is the earliest committed position.
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
}

bool isSpare(const WorkunitList& list, const wu& record) {
    return &record == &list.records.back();
}

wu& problem(WorkunitList& list, std::ostream& out) {
    out << "we seem to have a problem\n";
    return spareRecord(list);
}

wu* findByActname(WorkunitList& list, std::string_view actname) {
    auto found = list.by_actname.find(actnameKey(actname));
    if (found == list.by_actname.end()) return nullptr;
    auto& heap = found->second;
    // An entry is stale when setActname has since given its record a name with another hash. Only
    // stale entries at the front are popped, and deeper ones stay.
    auto stale = [&](uint32_t position) {
        return actnameKey(list.records[position].actname) != found->first;
    };
    while (!heap.empty() && stale(heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
        heap.pop_back();
    }
    if (heap.empty()) return nullptr;
    // When the hash matches but the front's name differs, the search scans the whole heap.
    if (list.records[heap.front()].actname == actname) return &list.records[heap.front()];
    // Two different names with one hash: fall back to the smallest exact match.
    wu* first = nullptr;
    uint32_t best = UINT32_MAX;
    for (uint32_t position : heap) {
        if (position < best && list.records[position].actname == actname) {
            best = position;
            first = &list.records[position];
        }
    }
    return first;
}

}  // namespace

wu& spareRecord(WorkunitList& list) {
    return list.records.back();
}

void commitSpare(WorkunitList& list) {
    const auto position = static_cast<uint32_t>(list.records.size() - 1);
    list.records.back().list_position = position;
    // try_emplace keeps the first position for a duplicate workunit name.
    list.by_name.try_emplace(list.records.back().name, position);
    indexActname(list, position);
    list.records.emplace_back();
}

void setActname(WorkunitList& list, wu& record, std::string actname) {
    // An unchanged name returns early, so no duplicate heap entry is pushed.
    if (record.actname == actname) return;
    record.actname = std::move(actname);
    // The spare is not indexed here; commitSpare indexes its final actname. The old heap entry
    // stays and is later seen as stale.
    if (!isSpare(list, record)) indexActname(list, record.list_position);
}

wu& findWu(WorkunitList& list, std::string_view name, int32_t type, std::ostream& out) {
    if (type == kByWorkunitName) {
        auto found = list.by_name.find(name);
        return found == list.by_name.end() ? problem(list, out) : list.records[found->second];
    }
    if (type == kByResultName) {
        wu* found = findByActname(list, name);
        return found ? *found : problem(list, out);
    }
    return problem(list, out);  // no other kind of lookup exists
}

}  // namespace tovrik

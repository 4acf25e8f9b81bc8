// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/workunit.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace tovrik {
namespace {

uint64_t textHash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// A slot of by_name: the upper half of the name's hash, and the record's position plus one.
constexpr uint64_t kPositionMask = 0xFFFFFFFFu;

uint64_t nameTag(std::string_view name) {
    return textHash(name) & ~kPositionMask;
}

uint32_t slotPosition(uint64_t slot) {
    return static_cast<uint32_t>((slot & kPositionMask) - 1);
}

// The slot of by_name that holds name, or the free slot where it belongs.
size_t probeName(const WorkunitList& list, std::string_view name) {
    const uint64_t tag = nameTag(name);
    const size_t mask = list.by_name.size() - 1;
    for (size_t i = (tag >> 32) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = list.by_name[i];
        if (slot == 0) return i;
        if ((slot & ~kPositionMask) == tag && list.records[slotPosition(slot)].name == name)
            return i;
    }
}

void indexName(WorkunitList& list, uint32_t position) {
    if (2 * (list.named + 1) > list.by_name.size()) {  // keep it at most half full
        std::vector<uint64_t> old = std::move(list.by_name);
        list.by_name.assign(std::max<size_t>(64, old.size() * 2), 0);
        // Every name in the table is distinct, and its slot keeps the hash bits that place it.
        const size_t mask = list.by_name.size() - 1;
        for (uint64_t slot : old) {
            if (slot == 0) continue;
            size_t i = (slot >> 32) & mask;
            while (list.by_name[i] != 0) i = (i + 1) & mask;
            list.by_name[i] = slot;
        }
    }
    const std::string& name = list.records[position].name;
    const size_t i = probeName(list, name);
    if (list.by_name[i] != 0) return;  // an earlier record has this name
    list.by_name[i] = nameTag(name) | (uint64_t{position} + 1);
    ++list.named;
}

wu* findByName(WorkunitList& list, std::string_view name) {
    if (list.by_name.empty()) return nullptr;
    const uint64_t slot = list.by_name[probeName(list, name)];
    return slot == 0 ? nullptr : &list.records[slotPosition(slot)];
}

// The slot of by_actname that holds tag, or the free slot where it belongs.
size_t probeActname(const WorkunitList& list, uint64_t tag) {
    const size_t mask = list.by_actname.size() - 1;
    for (size_t i = (tag >> 32) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = list.by_actname[i];
        if (slot == 0 || (slot & ~kPositionMask) == tag) return i;
    }
}

void indexActname(WorkunitList& list, uint32_t position) {
    if (2 * (list.actnamed + 1) > list.by_actname.size()) {  // keep it at most half full
        std::vector<uint64_t> old = std::move(list.by_actname);
        list.by_actname.assign(std::max<size_t>(64, old.size() * 2), 0);
        for (uint64_t slot : old)
            if (slot != 0) list.by_actname[probeActname(list, slot & ~kPositionMask)] = slot;
    }
    const uint64_t tag = nameTag(list.records[position].actname);
    uint64_t& slot = list.by_actname[probeActname(list, tag)];
    if (slot == 0) {  // the first record with this tag: no heap needed
        slot = tag | (uint64_t{position} + 1);
        ++list.actnamed;
        return;
    }
    auto value = static_cast<uint32_t>(slot & kPositionMask);
    if ((value & WorkunitList::kHeapMark) == 0) {
        if (value == position + 1) return;
        list.actname_heaps.push_back({value - 1});
        value = WorkunitList::kHeapMark | static_cast<uint32_t>(list.actname_heaps.size() - 1);
        slot = tag | value;
    }
    auto& heap = list.actname_heaps[value & ~WorkunitList::kHeapMark];
    heap.push_back(position);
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
    // A client lists as many active tasks as it has slots, a few dozen: scanning the list for
    // them costs less time and far less memory than indexing a hundred thousand results. A
    // file with more tasks than that gets the index.
    constexpr uint32_t kScansBeforeIndex = 64;
    if (!list.actnames_indexed && list.actname_scans < kScansBeforeIndex) {
        ++list.actname_scans;
        for (uint32_t position = 0; position < workunitCount(list); ++position)
            if (list.records[position].actname == actname) return &list.records[position];
        return nullptr;
    }
    if (!list.actnames_indexed) {
        for (uint32_t position = 0; position < workunitCount(list); ++position)
            indexActname(list, position);
        list.actnames_indexed = true;
    }
    if (list.by_actname.empty()) return nullptr;
    const uint64_t tag = nameTag(actname);
    const uint64_t slot = list.by_actname[probeActname(list, tag)];
    if (slot == 0) return nullptr;
    const auto value = static_cast<uint32_t>(slot & kPositionMask);
    if ((value & WorkunitList::kHeapMark) == 0) {
        wu& record = list.records[value - 1];
        return record.actname == actname ? &record : nullptr;
    }
    auto& heap = list.actname_heaps[value & ~WorkunitList::kHeapMark];
    auto stale = [&](uint32_t position) { return nameTag(list.records[position].actname) != tag; };
    while (!heap.empty() && stale(heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
        heap.pop_back();
    }
    if (heap.empty()) return nullptr;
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
    indexName(list, position);
    if (list.actnames_indexed) indexActname(list, position);
    list.records.emplace_back();
}

void setActname(WorkunitList& list, wu& record, std::string actname) {
    if (record.actname == actname) return;
    record.actname = std::move(actname);
    if (list.actnames_indexed && !isSpare(list, record)) indexActname(list, record.list_position);
}

wu& findWu(WorkunitList& list, std::string_view name, int32_t type, std::ostream& out) {
    if (type == kByWorkunitName) {
        wu* found = findByName(list, name);
        return found ? *found : problem(list, out);
    }
    if (type == kByResultName) {
        wu* found = findByActname(list, name);
        return found ? *found : problem(list, out);
    }
    return problem(list, out);  // no other kind of lookup exists
}

}  // namespace tovrik

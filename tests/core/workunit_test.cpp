// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/workunit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tovrik {
namespace {

// A list of committed records with these names and result names.
WorkunitList listOf(std::initializer_list<std::pair<const char*, const char*>> records) {
    WorkunitList list;
    for (const auto& [name, actname] : records) {
        // Each name goes into the spare record, which commitSpare then makes the list's last
        // member; the result name is set afterwards through setActname on that member, at
        // workunitCount - 1, so that any result-name index sees it.
        spareRecord(list).name = name;
        commitSpare(list);
        setActname(list, list.records[workunitCount(list) - 1], actname);
    }
    return list;
}

TEST(WorkunitList, FreshRecordIsEmpty) {
    const wu record = newWu();
    EXPECT_TRUE(record.name.empty() && record.app_name.empty() && record.app_version.empty() &&
                record.actname.empty());
    EXPECT_EQ(record.state, 0);
    EXPECT_EQ(record.current_progress, 0.0f);
    EXPECT_EQ(record.report_deadline, 0);
    EXPECT_FALSE(record.in_progress);
}

// With no committed records, every lookup, even of the empty name, returns the spare record and
// writes one problem line.
TEST(WorkunitList, SpareAloneMatchesNothing) {
    WorkunitList list;
    std::ostringstream out;
    for (int type : {kByWorkunitName, kByResultName}) {
        EXPECT_EQ(&findWu(list, "", type, out), &spareRecord(list));
    }
    EXPECT_EQ(out.str(), "we seem to have a problem\nwe seem to have a problem\n");
}

// Duplicates resolve to the first record: a finds records[0] although records[2] is also a, and r2
// finds records[1]; a record whose result name is empty is found by the empty name.
TEST(WorkunitList, LookupsFindTheFirstMatchInListOrder) {
    WorkunitList list = listOf({{"a", "r1"}, {"b", "r2"}, {"a", "r2"}, {"c", ""}});
    std::ostringstream out;
    EXPECT_EQ(&findWu(list, "a", kByWorkunitName, out), &list.records[0]);
    EXPECT_EQ(&findWu(list, "r2", kByResultName, out), &list.records[1]);
    EXPECT_EQ(&findWu(list, "", kByResultName, out), &list.records[3]);
    EXPECT_EQ(&findWu(list, "A", kByWorkunitName, out), &spareRecord(list));  // case counts
    EXPECT_EQ(out.str(), "we seem to have a problem\n");
}

TEST(WorkunitList, LookupByResultNameFollowsRenamedResults) {
    // The first lookups by result name scan the list; later ones use the index. Both must
    // answer alike, also for records renamed or added after the index was built.
    for (const int earlier_lookups : {0, 64}) {
        WorkunitList list = listOf({{"a", "r1"}, {"b", "r1"}});
        std::ostringstream out;
        // These lookups all succeed, so they add no problem lines; after 64 of them the index is
        // still not built, but it is once the two lookups below have run.
        for (int i = 0; i < earlier_lookups; ++i) findWu(list, "r1", kByResultName, out);
        EXPECT_FALSE(list.actnames_indexed);
        // Renaming must take record 0 out of r1, so r1 now resolves to record 1, whether the
        // lookup scans or uses the index.
        setActname(list, list.records[0], "r9");  // a later result replaced the first's name
        EXPECT_EQ(&findWu(list, "r1", kByResultName, out), &list.records[1]);
        EXPECT_EQ(&findWu(list, "r9", kByResultName, out), &list.records[0]);
        EXPECT_EQ(list.actnames_indexed, earlier_lookups > 0);
        setActname(list, list.records[0], "r1");
        EXPECT_EQ(&findWu(list, "r1", kByResultName, out), &list.records[0]);
        spareRecord(list).name = "c";
        // A result name set on the spare before commitSpare must still be found once the record is
        // committed.
        setActname(list, spareRecord(list), "r7");
        commitSpare(list);
        EXPECT_EQ(&findWu(list, "r7", kByResultName, out), &list.records[2]);
        // With both r1 records renamed, the lookup of r1 fails, which gives the test's only
        // problem line.
        setActname(list, list.records[0], "x");
        setActname(list, list.records[1], "x");
        EXPECT_EQ(&findWu(list, "r1", kByResultName, out), &spareRecord(list));
        EXPECT_EQ(out.str(), "we seem to have a problem\n") << earlier_lookups;
    }
}

// Names set on the spare record are not matched, so both lookups report a problem, until
// commitSpare adds it as records[1].
TEST(WorkunitList, SpareRecordIsNeverMatched) {
    WorkunitList list = listOf({{"a", "r1"}});
    spareRecord(list).name = "b";
    setActname(list, spareRecord(list), "r2");
    std::ostringstream out;
    findWu(list, "b", kByWorkunitName, out);
    findWu(list, "r2", kByResultName, out);
    EXPECT_EQ(out.str(), "we seem to have a problem\nwe seem to have a problem\n");
    commitSpare(list);  // once it is a member, it is found
    EXPECT_EQ(&findWu(list, "r2", kByResultName, out), &list.records[1]);
}

}  // namespace
}  // namespace tovrik

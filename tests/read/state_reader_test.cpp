// SPDX-License-Identifier: GPL-3.0-or-later

#include "read/state_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "test_support.h"

namespace tovrik {
namespace {

using testing::members;
using testing::TempDir;

// One call's outcome: the status, the records read, and everything written to the output and error
// streams, so messages can be compared exactly.
struct Reading {
    ReadStatus status;
    WorkunitList list;
    std::string out;
    std::string err;
};

// The state file is written into dir, so slot files a test put there beforehand are found under
// dir.slots().
Reading readState(const TempDir& dir, const std::string& xml) {
    Reading reading;
    const std::string path = dir.write("client_state.xml", xml);
    std::ostringstream out, err;
    // readStateFile fills reading.list and writes its messages to the two string streams, captured
    // as text just below.
    reading.status = readStateFile(path, dir.slots(), reading.list, out, err);
    reading.out = out.str();
    reading.err = err.str();
    return reading;
}

// A fresh directory, for tests that need no slot files.
Reading readState(const std::string& xml) {
    TempDir dir;
    return readState(dir, xml);
}

// The result names its workunit through wu_name and lists final_cpu_time before its own name, so
// the order of children inside a result does not matter.
const char* const kWorkunitAndResult = R"(<client_state>
<workunit>
  <name>wu_a</name><app_name>einstein</app_name><version_num>105</version_num>
  <rsc_fpops_est>1e13</rsc_fpops_est>
</workunit>
<result>
  <final_cpu_time>3725.5</final_cpu_time>
  <name>wu_a_0</name>
  <state>4</state>
  <wu_name>wu_a</wu_name>
  <report_deadline>1797693325.000000</report_deadline>
</result>
</client_state>
)";

TEST(StateReader, WorkunitAndResultFillOneRecord) {
    const Reading reading = readState(kWorkunitAndResult);
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    // workunitCount gives one although records holds one more entry: the last record is a spare
    // with no name.
    ASSERT_EQ(workunitCount(reading.list), 1u);
    const wu& record = reading.list.records[0];
    EXPECT_EQ(record.name, "wu_a");
    EXPECT_EQ(record.app_name, "einstein");
    // version_num is kept as the text written, "105".
    EXPECT_EQ(record.app_version, "105");
    EXPECT_EQ(record.actname, "wu_a_0");
    EXPECT_EQ(record.state, 4);
    EXPECT_EQ(record.current_progress, 100.0f);
    EXPECT_EQ(record.final_cpu_time, 3725.5f);
    // The deadline keeps only whole seconds; its ".000000" fraction is dropped.
    EXPECT_EQ(record.report_deadline, 1797693325);
    EXPECT_TRUE(reading.list.records.back().name.empty());
    EXPECT_EQ(reading.out, "");
}

TEST(StateReader, ResultStateSetsProgress) {
    // Only states 4 and 5 give 100%; every other state gives 0, and the state is stored as read.
    for (const auto& [state, progress] : std::vector<std::pair<int, float>>{
             {0, 0}, {2, 0}, {3, 0}, {4, 100}, {5, 100}, {6, 0}, {7, 0}}) {
        const Reading reading = readState(
            "<client_state><workunit><name>w</name></workunit><result><wu_name>w</wu_name><state>" +
            std::to_string(state) + "</state></result></client_state>");
        EXPECT_EQ(reading.list.records[0].current_progress, progress) << "state " << state;
        EXPECT_EQ(reading.list.records[0].state, state);
    }
}

TEST(StateReader, TextAndNumbersAreTakenAsTheClientWroteThem) {
    // The first workunit has two names, the second none, and the second result has an empty
    // wu_name.
    const Reading reading = readState(R"(<client_state>
<workunit><name> spaced &amp; &#x41; </name><version_num>7.12</version_num><name>last</name></workunit>
<workunit><app_name>   </app_name><version_num>
</version_num></workunit>
<result><wu_name>last</wu_name><report_deadline>  12.75</report_deadline><state>x</state>
  <final_cpu_time>1e999</final_cpu_time><name/></result>
<result><wu_name></wu_name><report_deadline>99999999999999999999</report_deadline><state>-2147483649</state></result>
</client_state>)");
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    const auto records = members(reading.list);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "last");  // the last of repeated children wins
    EXPECT_EQ(records[0].app_version, "7.12");
    // Leading blanks are skipped and the fraction dropped: "  12.75" gives 12.
    EXPECT_EQ(records[0].report_deadline, 12);
    // Text that is no number gives 0.
    EXPECT_EQ(records[0].state, 0);
    // final_cpu_time overflows to infinity rather than being clamped to the largest float.
    EXPECT_TRUE(std::isinf(records[0].final_cpu_time));
    // An empty <name/> gives an empty actname.
    EXPECT_EQ(records[0].actname, "");
    EXPECT_EQ(records[1].app_name, "   ");  // white space is part of the value
    EXPECT_EQ(records[1].app_version, "\n");
    // A result without a workunit name belongs to the first workunit without a name.
    EXPECT_EQ(records[1].report_deadline, INT64_MAX);
    // -2147483649 is one below the int32 minimum, so state clamps to INT32_MIN.
    EXPECT_EQ(records[1].state, INT32_MIN);
    // Each result found its workunit, so nothing is printed.
    EXPECT_EQ(reading.out, "");
}

TEST(StateReader, NamesOfAnyLengthAreKeptWhole) {
    const std::string name(300, 'n');
    const Reading reading =
        readState("<client_state><workunit><name>" + name + "</name></workunit><result><wu_name>" +
                  name + "</wu_name><name>" + name +
                  "_0</name><state>5</state>"
                  "</result></client_state>");
    // A 300-character name and its result name are kept without being cut.
    EXPECT_EQ(reading.list.records[0].name, name);
    EXPECT_EQ(reading.list.records[0].actname, name + "_0");
    EXPECT_EQ(reading.out, "");
}

TEST(StateReader, ResultWithoutItsWorkunitDoesNotLeakIntoTheNextOne) {
    const Reading reading = readState(R"(<client_state>
<result><wu_name>later</wu_name><name>later_0</name><state>5</state><report_deadline>99</report_deadline></result>
<workunit><name>later</name></workunit>
<result><wu_name>gone</wu_name><state>3</state></result>
</client_state>)");
    // Each result whose workunit was not found prints one line: the first because its workunit
    // comes later in the file, the second because none exists.
    EXPECT_EQ(reading.out, "we seem to have a problem\nwe seem to have a problem\n");
    const wu& record = reading.list.records[0];
    EXPECT_EQ(record.name, "later");
    // The workunit read after the orphan keeps its defaults: none of the orphan's state, deadline
    // or name was carried over.
    EXPECT_EQ(record.state, 0);
    EXPECT_EQ(record.report_deadline, 0);
    EXPECT_EQ(record.actname, "");
    EXPECT_EQ(reading.list.records.back().state, 3);  // the spare took the orphan's values
}

TEST(StateReader, OtherElementsAndRootNamesAreWalkedOver) {
    // The root's name is not checked, comments and text are skipped, and the workunit inside
    // project is not taken; the one directly under the root is.
    const Reading reading =
        readState(R"(<other><!-- note --><project><workunit><name>inner</name></workunit></project>
<workunit><name>w</name></workunit>text</other>)");
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    ASSERT_EQ(workunitCount(reading.list), 1u);
    EXPECT_EQ(reading.list.records[0].name, "w");
}

TEST(StateReader, BrokenFilesAreNotParsed) {
    // Empty input, a declaration alone, an unclosed root, mismatched tags, text that is not XML, a
    // DOCTYPE declaring an entity, a broken declaration and a "<" inside text must each give
    // kNotParsed.
    for (const std::string xml :
         {"", "<?xml version=\"1.0\"?>", "<client_state><workunit><name>w</name></workunit>",
          "<client_state><a></b></client_state>", "not xml at all",
          "<!DOCTYPE client_state [<!ENTITY e \"x\">]><client_state/>",
          // After a broken declaration the library goes on, SAX off, and keeps the entities in
          // a document of its own; a sanitizer build shows it leaking unless it is freed.
          "<?xml version=n=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&a; \"x\">",
          "<client_state><name>a<b</name></client_state>"}) {
        EXPECT_EQ(readState(xml).status, ReadStatus::kNotParsed) << xml;
    }
}

TEST(StateReader, ClientFlawsAreTolerated) {
    // The raw byte \xE9 and the control \x01 in the name each become a replacement character and
    // the bare "&" stays a literal ampersand; the result's wu_name, written with those same
    // replacement characters and &amp;, then matches, so state 5 lands on the workunit. Bytes
    // inside the stderr_out CDATA do not stop the read.
    const Reading reading = readState(
        "<client_state><workunit><name>caf\xE9 & co\x01</name></workunit>"
        "<result><wu_name>caf\xEF\xBF\xBD &amp; "
        "co\xEF\xBF\xBD</wu_name><stderr_out><![CDATA[\xFF\x02 "
        "&]]></stderr_out><state>5</state></result></client_state>");
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    EXPECT_EQ(reading.list.records[0].name, "caf\xEF\xBF\xBD & co\xEF\xBF\xBD");
    EXPECT_EQ(reading.list.records[0].state, 5);
    EXPECT_EQ(reading.out, "");
}

TEST(StateReader, BlankTextBetweenElementsIsDroppedAsTheParserDropsIt) {
    // White space alone between a value's other children is indentation, unless the value has
    // text before it or ends with text, or an element keeps its white space.
    const std::pair<std::string, std::string> cases[] = {
        {"\n  <!-- c -->\n  abc\n", "\n  abc\n"},
        {" <x/> ", ""},
        {"a<x/> ", "a "},
        {" <x/>b", "b"},
        {"<![CDATA[ 1 ]]> 2 <x/> ", " 1  2  "},
        {"<?p?> <x/>c<!--d--> ", "c"},
        {"  ", "  "},
        {"&#32;<x/>&#32;", "  "},
    };
    // Blank text beside a comment is dropped and the text after it kept, leaving "\n  abc\n".
    // Blanks on both sides of <x/> vanish; after "a" the trailing blank stays; CDATA and character
    // references count as text, so their blanks stay; a processing instruction and a comment are
    // skipped like <x/>; two blanks with no element beside them are the whole value and are kept.
    for (const auto& [inside, name] : cases) {
        const Reading reading = readState("<client_state><workunit><name>" + inside +
                                          "</name></workunit></client_state>");
        ASSERT_EQ(reading.status, ReadStatus::kOk) << inside;
        EXPECT_EQ(reading.list.records[0].name, name) << inside;
    }
    const Reading kept = readState(
        "<client_state><workunit><name xml:space=\"preserve\"> <x/> </name></workunit>"
        "</client_state>");
    // xml:space="preserve" keeps the blanks on both sides of <x/>.
    EXPECT_EQ(kept.list.records[0].name, "  ");
}

TEST(StateReader, OnlyNamesWithoutAnUnboundPrefixAreTaken) {
    // The read succeeds although x and y are unbound: x:workunit is skipped, b:workunit and b:name
    // are taken through the declared b, and y:app_name is left out, so app_name stays empty.
    const Reading reading = readState(
        "<client_state xmlns:b=\"urn:b\"><x:workunit><name>unbound</name></x:workunit>"
        "<b:workunit><b:name>bound</b:name><y:app_name>a</y:app_name></b:workunit>"
        "</client_state>");
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    ASSERT_EQ(workunitCount(reading.list), 1u);
    EXPECT_EQ(reading.list.records[0].name, "bound");
    EXPECT_EQ(reading.list.records[0].app_name, "");
}

TEST(StateReader, DepthAndTextLengthHaveTheLibrarysLimits) {
    // 256 elements below the root are read; one more is refused, as in the library's trees.
    const auto nested = [](int depth, bool in_workunit) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) open += "<a>", close += "</a>";
        return in_workunit ? "<client_state><workunit><name>w</name>" + open + close +
                                 "</workunit></client_state>"
                           : "<client_state>" + open + close + "</client_state>";
    };
    EXPECT_EQ(readState(nested(256, false)).status, ReadStatus::kOk);
    EXPECT_EQ(readState(nested(257, false)).status, ReadStatus::kNotParsed);
    EXPECT_EQ(readState(nested(255, true)).status, ReadStatus::kOk);
    EXPECT_EQ(readState(nested(256, true)).status, ReadStatus::kNotParsed);
    // One text of 10,000,000 bytes is the most; a comment ends a text, a reference does not.
    const auto named = [](const std::string& name) {
        return "<client_state><workunit><name>" + name + "</name></workunit></client_state>";
    };
    // Ten million bytes of x.
    const std::string most(10000000, 'x');
    EXPECT_EQ(readState(named(most)).status, ReadStatus::kOk);
    EXPECT_EQ(readState(named(most + "y")).status, ReadStatus::kNotParsed);
    // A reference adds its decoded byte to the text: 9,999,999 x's plus "&amp;" is exactly ten
    // million bytes and is read, while ten million plus one is refused.
    EXPECT_EQ(readState(named(most.substr(1) + "&amp;")).status, ReadStatus::kOk);
    EXPECT_EQ(readState(named(most + "&amp;")).status, ReadStatus::kNotParsed);
    const Reading split = readState(named(most + "<!---->y"));
    ASSERT_EQ(split.status, ReadStatus::kOk);
    // The comment splits the value into two texts, each within the limit, and the name holds both:
    // ten million and one bytes.
    EXPECT_EQ(split.list.records[0].name.size(), most.size() + 1);
}

TEST(StateReader, ValuesCutByTheReadsComeOutWhole) {
    // The file is read 64 KiB at a time: characters, references and flaws that straddle the
    // end of a read are taken whole.
    const std::pair<std::string, std::string> values[] = {
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"&amp;&#x1F600;", "&\xF0\x9F\x98\x80"},
        {"\xE2\x82|\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD"},
        {"a&b &#x", "a&b &#x"},
    };
    // head is the text before the value when pad is empty, so padding with start minus its length
    // puts the value at byte offset start.
    const std::string head = "<client_state><pad></pad><workunit><name>";
    // The euro sign must come out whole, references decoded, each of the two bytes of a cut
    // sequence and the stray 0xFF a replacement character of its own, and a bare "&" and an
    // unfinished reference as written.
    for (const auto& [value, name] : values) {
        // start runs from 12 bytes before the 65536-byte boundary to one past it, moving each
        // value across the boundary a byte at a time.
        for (size_t start = (1 << 16) - 12; start <= (1 << 16) + 1; ++start) {
            const std::string xml = "<client_state><pad>" + std::string(start - head.size(), 'p') +
                                    "</pad><workunit><name>" + value +
                                    "</name></workunit></client_state>";
            // Confirms the value sits at the intended offset before the read is judged.
            ASSERT_EQ(xml.find(value), start);
            const Reading reading = readState(xml);
            ASSERT_EQ(reading.status, ReadStatus::kOk) << start;
            EXPECT_EQ(reading.list.records[0].name, name) << start;
        }
    }
}

// A state file with running tasks in the given slots; each result is in state 2.
std::string runningTasks(const std::vector<std::pair<std::string, std::string>>& tasks) {
    // Workunits first, then results named after their workunit with "_0", then one active task per
    // result pointing at its slot and carrying a checkpoint CPU time of 600.
    std::string xml = "<client_state>";
    for (const auto& [name, slot] : tasks) xml += "<workunit><name>" + name + "</name></workunit>";
    for (const auto& [name, slot] : tasks)
        xml += "<result><wu_name>" + name + "</wu_name><name>" + name +
               "_0</name><state>2</state></result>";
    xml += "<active_task_set>";
    for (const auto& [name, slot] : tasks)
        xml += "<active_task><result_name>" + name + "_0</result_name><slot>" + slot +
               "</slot><checkpoint_cpu_time>600</checkpoint_cpu_time></active_task>";
    return xml + "</active_task_set></client_state>";
}

TEST(ActiveTaskReader, RunningTasksTakeProgressAndStartFromTheirOwnSlots) {
    TempDir dir;
    // Slot 0's state.sah has another line before the prog line; the first line with "prog" is the
    // one read.
    dir.write("slots/0/state.sah", "<fl>1</fl>\n<prog>0.25000000</prog>\n");
    dir.write("slots/12/state.sah", "<prog>0.50000000</prog>\n");
    // work_unit.sah's modification time becomes slot 12's start time.
    testing::setModificationTime(dir.write("slots/12/work_unit.sah", "x"), 1797000000);
    const Reading reading = readState(dir, runningTasks({{"a", "12"}, {"b", "0"}}));
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    const auto records = members(reading.list);
    EXPECT_TRUE(records[0].in_progress);
    EXPECT_EQ(records[0].current_progress, 50.0f);
    EXPECT_EQ(records[0].slot, 12);
    // cpu_used comes from the active task's checkpoint_cpu_time, 600.
    EXPECT_EQ(records[0].cpu_used, 600.0f);
    EXPECT_EQ(records[0].start_time, 1797000000);
    EXPECT_EQ(records[0].state, 2);
    EXPECT_EQ(records[1].current_progress, 25.0f);
    EXPECT_EQ(records[1].start_time, 0);  // no slot file tells when it started
    // totalslots counts the active tasks read, two here.
    EXPECT_EQ(reading.list.totalslots, 2);
    // Both slots have a state.sah, so nothing goes to the error stream.
    EXPECT_EQ(reading.err, "");
}

TEST(ActiveTaskReader, UnknownTasksAreCountedAndReported) {
    TempDir dir;
    std::string xml = runningTasks({{"a", "3"}});
    // Two more tasks join the set: one naming a result that does not exist, at slot 4, and one
    // with no result name, at slot 5.
    xml.replace(xml.find("</active_task_set>"), 0,
                "<active_task><result_name>nobody</result_name><slot>4</slot></active_task>"
                "<active_task><slot>5</slot></active_task>");
    // A second, empty active-task set before the end of the root.
    xml.replace(xml.find("</client_state>"), 0, "<active_task_set/>");
    const Reading reading = readState(dir, xml);
    // Every active task read counts, known or not, giving three; the empty set adds none.
    EXPECT_EQ(reading.list.totalslots, 3);
    // The task without a result name takes the one before it, as the client's order implies.
    EXPECT_EQ(reading.out, "we seem to have a problem\nwe seem to have a problem\n");
    // Each of the three slots is probed for state.sah, the unknown tasks' slots included.
    EXPECT_EQ(reading.err, "Cannot open " + dir.slots() + "3/state.sah\nCannot open " +
                               dir.slots() + "4/state.sah\nCannot open " + dir.slots() +
                               "5/state.sah\n");
    // Record a's slot has no state.sah, so it is not in progress, and its slot stays 3, not
    // overwritten by the later tasks.
    EXPECT_FALSE(reading.list.records[0].in_progress);
    EXPECT_EQ(reading.list.records[0].slot, 3);
}

TEST(ActiveTaskReader, ResultReadAfterTheTaskTakesOverTheState) {
    TempDir dir;
    dir.write("slots/0/state.sah", "<prog>0.25000000</prog>\n");
    std::string xml = runningTasks({{"a", "0"}});
    // A second result for the same workunit, after the active-task set, in state 3.
    xml.replace(xml.find("</client_state>"), 0,
                "<result><wu_name>a</wu_name><name>a_0</name><state>3</state></result>");
    const Reading reading = readState(dir, xml);
    // That later result sets state to 3 and clears the running progress: elements are applied in
    // file order, the last one winning.
    EXPECT_FALSE(reading.list.records[0].in_progress);
    EXPECT_EQ(reading.list.records[0].state, 3);
    EXPECT_EQ(reading.list.records[0].current_progress, 0.0f);
}

// What the task views take besides, from a state file in the client's own shape.
TEST(HostReader, ProjectsAppsVersionsAndTheClient) {
    const Reading reading = readState(R"(<client_state>
<project><master_url>http://a.example/</master_url><project_name>A & B</project_name></project>
<app><name>app</name><user_friendly_name>Friendly</user_friendly_name></app>
<app_version><app_name>app</app_name><version_num>106</version_num><avg_ncpus>0.2</avg_ncpus>
  <flops>5e10</flops><plan_class>cuda</plan_class>
  <coproc><type>NVIDIA</type><count>1.000000</count></coproc></app_version>
<app_version><app_name>app</app_name><version_num>106</version_num><flops>1e9</flops></app_version>
<workunit><name>w1</name><app_name>app</app_name><version_num>106</version_num>
  <rsc_fpops_est>3.6e12</rsc_fpops_est></workunit>
<project><master_url>http://b.example/</master_url><project_name></project_name>
  <suspended_via_gui/><dont_request_more_work/></project>
<app><name>app</name><user_friendly_name>Other</user_friendly_name></app>
<workunit><name>w2</name><app_name>app</app_name><version_num>106</version_num></workunit>
<result><name>w1_0</name><final_elapsed_time>12.5</final_elapsed_time><exit_status>203</exit_status>
  <state>6</state><version_num>106</version_num><plan_class>cuda</plan_class><got_server_ack/>
  <ready_to_report/><suspended_via_gui/><wu_name>w1</wu_name>
  <received_time>1796000000.900000</received_time></result>
<result><name>w2_0</name><state>2</state><version_num>106</version_num><plan_class>sse</plan_class>
  <wu_name>w2</wu_name></result>
<active_task_set><active_task><result_name>w2_0</result_name><active_task_state>9</active_task_state>
  <slot>0</slot></active_task></active_task_set>
<core_client_major_version>7</core_client_major_version>
<core_client_minor_version>20</core_client_minor_version>
<core_client_release>5</core_client_release>
<user_run_request>3</user_run_request><user_gpu_request>1</user_gpu_request>
</client_state>
)");
    ASSERT_EQ(reading.status, ReadStatus::kOk);
    const WorkunitList& list = reading.list;
    // Each project element is one entry, in file order.
    ASSERT_EQ(list.projects.size(), 2u);
    EXPECT_EQ(list.projects[0].name, "A & B");  // the client writes a bare "&"
    EXPECT_FALSE(list.projects[0].suspended_via_gui);
    EXPECT_TRUE(list.projects[1].suspended_via_gui);
    EXPECT_TRUE(list.projects[1].dont_request_more_work);
    ASSERT_EQ(list.apps.size(), 2u);
    // An app belongs to the project read before it: the second "app" goes to project 1.
    EXPECT_EQ(list.apps[1].project, 1u);
    EXPECT_EQ(list.apps[1].user_friendly_name, "Other");
    const wu& w1 = list.records[0];
    const wu& w2 = list.records[1];
    // Each workunit likewise takes the last project read before it.
    EXPECT_EQ(w1.project, 0u);
    EXPECT_EQ(w2.project, 1u);
    EXPECT_EQ(w1.rsc_fpops_est, 3.6e12);
    EXPECT_EQ(w1.final_elapsed_time, 12.5);
    EXPECT_EQ(w1.exit_status, 203);
    // received_time drops its fraction, as report_deadline does.
    EXPECT_EQ(w1.received_time, 1796000000);
    EXPECT_TRUE(w1.got_server_ack && w1.ready_to_report && w1.suspended_via_gui);
    // A result with no active task keeps -1.
    EXPECT_EQ(w1.active_task_state, -1);
    EXPECT_EQ(w2.active_task_state, 9);
    // The result's version: its project's, by application, number and plan class.
    ASSERT_LT(w1.version_index, list.app_versions.size());
    const AppVersion& gpu = list.app_versions[w1.version_index];
    // w1 matches the first version, with the same project, app, number and plan class "cuda", not
    // the second one, which has no plan class.
    EXPECT_EQ(w1.version_index, 0u);
    EXPECT_EQ((std::pair{gpu.coproc_type, gpu.coproc_count}),
              (std::pair{std::string("NVIDIA"), 1.0}));
    EXPECT_EQ(gpu.avg_ncpus, 0.2);
    EXPECT_EQ(gpu.flops, 5e10);
    // Project b lists no such version: the result gets one of its own, its plan class kept.
    ASSERT_LT(w2.version_index, list.app_versions.size());
    const AppVersion& unlisted = list.app_versions[w2.version_index];
    // listed is false for a version made for a result and not found among the app_version
    // elements.
    EXPECT_FALSE(unlisted.listed);
    EXPECT_EQ(unlisted.project, 1u);
    EXPECT_EQ(unlisted.plan_class, "sse");
    // The client's version and run requests come from top-level elements of client_state.
    EXPECT_EQ(list.client.major_version, 7);
    EXPECT_EQ(list.client.minor_version, 20);
    EXPECT_EQ(list.client.release, 5);
    EXPECT_EQ(list.client.run_request, 3);
    EXPECT_EQ(list.client.gpu_run_request, 1);
}

}  // namespace
}  // namespace tovrik

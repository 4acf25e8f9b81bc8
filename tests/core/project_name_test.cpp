// SPDX-License-Identifier: GPL-3.0-or-later
// The escaped master URLs the client names a project's files by.

#include "core/project_name.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

TEST(ProjectName, EscapedAsTheClientNamesProjectFiles) {
    const struct {
        const char* url;
        const char* escaped;
    } cases[] = {
        {"http://127.0.0.1/test/", "127.0.0.1_test"},
        {"https://milkyway.cs.rpi.edu/milkyway/", "milkyway.cs.rpi.edu_milkyway"},
        {"http://www.worldcommunitygrid.org", "www.worldcommunitygrid.org"},
        {"http://host.org/a b/~c//", "host.org_a_b__c_"},  // one trailing '_' dropped
        {"http://b\xC3\xBC.de/", "b__.de"},                // every byte of a non-ASCII letter
        {"lhcathome.cern.ch/lhcathome/", "lhcathome.cern.ch_lhcathome"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeProjectUrl(c.url), c.escaped) << c.url;
}

}  // namespace
}  // namespace tovrik

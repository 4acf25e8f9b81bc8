// SPDX-License-Identifier: GPL-3.0-or-later
// Project names for views and the escaped master URLs the client names project files by.

#include "project_name.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

TEST(ProjectName, HostOfAUrl) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://einsteinathome.org/", "einsteinathome.org"},
        {"http://127.0.0.1:8080/test/", "127.0.0.1"},
        {"http://user:secret@www.example.org/p/?x#y", "www.example.org"},
        {"http://[2001:db8::1]:80/p/", "[2001:db8::1]"},
        {"www.gpugrid.net/", "www.gpugrid.net"},
        {"http:///only-a-path", "http:///only-a-path"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(urlHost(c.url), c.host) << c.url;
}

TEST(ProjectName, NameOrElseTheHost) {
    EXPECT_EQ(projectDisplayName({"https://milkyway.cs.rpi.edu/milkyway/", "Milkyway@Home"}),
              "Milkyway@Home");
    EXPECT_EQ(projectDisplayName({"https://milkyway.cs.rpi.edu/milkyway/", ""}),
              "milkyway.cs.rpi.edu");
}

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

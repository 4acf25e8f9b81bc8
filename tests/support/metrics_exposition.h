// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics' exposition text read back as a scraper reads it, for the metrics tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovrik::testing {

// One sample read back: its labels unescaped.
struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    std::string value;
};

// Reads the exposition text back as a scraper does, failing the test on any line the format
// does not allow: a sample before its family's "# TYPE", a family that comes twice or is
// split, an escape the format does not know, a label set seen twice.
inline std::vector<Sample> parse(const std::string& text) {
    std::vector<Sample> samples;
    std::set<std::string> families, series;
    std::string family, helped;
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# HELP ", 0) == 0) {
            helped = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_TRUE(families.insert(helped).second) << "family twice: " << line;
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            family = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_EQ(family, helped) << "TYPE without HELP right before it: " << line;
            continue;
        }
        Sample sample;
        size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') sample.name += line[i++];
        EXPECT_EQ(sample.name, family) << "a sample outside its family: " << line;
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                const size_t equals = line.find("=\"", i);
                EXPECT_NE(equals, std::string::npos) << line;
                if (equals == std::string::npos) return samples;
                const std::string key = line.substr(i, equals - i);
                std::string value;
                for (i = equals + 2; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] != '\\') {
                        value += line[i];
                        continue;
                    }
                    const char escaped = ++i < line.size() ? line[i] : '?';
                    EXPECT_TRUE(escaped == '\\' || escaped == '"' || escaped == 'n') << line;
                    value += escaped == 'n' ? '\n' : escaped;
                }
                sample.labels[key] = value;
                ++i;  // the closing quote
                if (i < line.size() && line[i] == ',') ++i;
            }
            ++i;  // the closing brace
        }
        EXPECT_EQ(line[i], ' ') << line;
        sample.value = line.substr(i + 1);
        std::string key = sample.name;
        for (const auto& [name, value] : sample.labels) key += '\0' + name + '=' + value;
        EXPECT_TRUE(series.insert(key).second) << "series twice: " << line;
        samples.push_back(sample);
    }
    return samples;
}


}  // namespace tovrik::testing

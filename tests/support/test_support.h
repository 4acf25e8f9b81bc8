// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary data directories for the tests.
#pragma once

#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/workunit.h"

namespace tovrik::testing {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrik-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string slots() const { return path_ + "/slots/"; }

    // Writes a file below the directory, making the folders on the way.
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

  private:
    std::string path_;
};

// Sets a file's modification (and access) time.
inline void setModificationTime(const std::string& path, time_t time) {
    const utimbuf times{time, time};
    utime(path.c_str(), &times);
}

// A list whose workunits are these records, in this order.
inline WorkunitList listOf(std::vector<wu> records) {
    WorkunitList list;
    for (wu& record : records) {
        spareRecord(list) = std::move(record);
        commitSpare(list);
    }
    return list;
}

// The records that stand for workunits, without the spare record.
inline std::vector<wu> members(const WorkunitList& list) {
    return {list.records.begin(), list.records.end() - 1};
}

}  // namespace tovrik::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The projects' news the client keeps on disk: notices/archive_<escaped feed URL>.xml, the
// items of each RSS feed it polls. The client's own notices and those a scheduler sends live
// only in its memory and are never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {

struct Notice {
    std::string title;        // mended
    std::string description;  // plain text (html_text.h)
    std::string link;
    std::string project;
    std::string category;
    int64_t create_time = 0;   // Unix seconds, when the project wrote it
    int64_t arrival_time = 0;  // when the client fetched it
    bool is_private = false;
};

struct NoticesRead {
    std::vector<Notice> notices;  // newest first, by create_time then arrival_time
    std::vector<std::string> warnings;
    bool folder = false;  // notices/ exists
};

NoticesRead readNotices(const std::string& directory);

// The notices of one archive's bytes, in file order; for tests and fuzzing.
std::vector<Notice> parseNoticeArchive(std::string_view bytes);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as global_prefs.xml and as global_prefs_override.xml, read as the client
// reads them, with and without a venue. Whatever the bytes, the reading ends, and the limits
// it gives stay numbers that the disk formula takes without fault; the doctor's check of the
// same file ends too, naming at most a short element.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/disk.h"
#include "read/prefs.h"
#include "read/prefs_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view venue : {"", "home"}) {
        const tovrik::PrefsFile global = tovrik::parseGlobalPrefs(text, venue);
        if (!global.complete && !global.irregular) abort();
        const tovrik::PrefsFile both = tovrik::parseOverridePrefs(text, global.prefs);
        const double allowed = tovrik::allowedBytes(both.prefs, 1e12, 5e11, 1e9);
        if (!(allowed >= 0) || std::isnan(allowed)) abort();
    }
    const tovrik::PrefsFileCheck check = tovrik::checkPrefsText(text);
    if (check.well_formed && (check.line != 0 || !check.next_setting.empty())) abort();
    if (check.next_setting.size() > 64 || check.error.size() > 200) abort();
    return 0;
}

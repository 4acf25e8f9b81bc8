// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as global_prefs.xml and as global_prefs_override.xml, read as the client
// reads them, with and without a venue. Whatever the bytes, the reading ends, and the limits
// it gives stay numbers that the disk formula takes without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/disk.h"
#include "read/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view venue : {"", "home"}) {
        const tovrik::PrefsFile global = tovrik::parseGlobalPrefs(text, venue);
        if (!global.complete && !global.irregular) abort();
        const tovrik::PrefsFile both = tovrik::parseOverridePrefs(text, global.prefs);
        const double allowed = tovrik::allowedBytes(both.prefs, 1e12, 5e11, 1e9);
        if (!(allowed >= 0) || std::isnan(allowed)) abort();
    }
    return 0;
}

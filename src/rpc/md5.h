// SPDX-License-Identifier: GPL-3.0-or-later
// MD5 (RFC 1321), which the client's authentication asks for: only to prove the password to a
// local client, never as a protection of its own.
#pragma once

#include <string>
#include <string_view>

namespace tovrik {

// The MD5 digest of data in 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view data);

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later
// How a project is named to the user.
#pragma once

#include <string>
#include <string_view>

#include "core/workunit.h"

namespace tovrik {

// The project's name; for a project attached a moment ago, whose name the client has not yet
// learnt, the host of its master URL ("einsteinathome.org"), else the URL itself.
std::string projectDisplayName(const Project& project);

// The host of a URL: what follows "scheme://" and any "user@", up to the port or the path.
std::string_view urlHost(std::string_view url);

// The master URL as the client escapes it for the project's directory and files: scheme
// removed, every byte but ASCII letters, digits, '.', '-' and '_' made '_', and one trailing
// '_' dropped ("http://127.0.0.1/test/" gives "127.0.0.1_test").
std::string escapeProjectUrl(std::string_view master_url);

}  // namespace tovrik

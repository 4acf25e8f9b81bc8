// How a project is named to the user.
#pragma once

#include <string>
#include <string_view>

#include "workunit.h"

namespace tovrik {

// The project's name; for a project attached a moment ago, whose name the client has not yet
// learnt, the host of its master URL ("einsteinathome.org"), else the URL itself.
std::string projectDisplayName(const Project& project);

// The host of a URL: what follows "scheme://" and any "user@", up to the port or the path.
std::string_view urlHost(std::string_view url);

}  // namespace tovrik

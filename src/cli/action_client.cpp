// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/action_client.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tovrik {

bool chosenPort(const Options& options, std::optional<int>& port, std::string& error) {
    port = options.port;
    if (port) return true;
    const char* variable = getenv("TOVRIK_RPC_PORT");
    if (!variable || !*variable) return true;
    int value = 0;
    const char* end = variable + strlen(variable);
    const auto [ptr, failed] = std::from_chars(variable, end, value);
    if (failed == std::errc{} && ptr == end && value >= 1 && value <= 65535) port = value;
    if (!port) error = std::string("TOVRIK_RPC_PORT holds no port from 1 to 65535: ") + variable;
    return port.has_value();
}

bool openSession(ClientSession& session, const Options& options, const DataPaths& paths,
                 std::string& error) {
    std::optional<int> port;
    if (!chosenPort(options, port, error)) return false;
    return openSession(session, paths.directory, port, options.password_file, error);
}

}  // namespace tovrik

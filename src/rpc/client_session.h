// SPDX-License-Identifier: GPL-3.0-or-later
// A session with the local client for the actions a user asks for: connected, authenticated
// when the password can be read, each operation's outcome in words, and what to do when the
// client wants a password tovrik lacks. The command line and the monitor act through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/connection.h"

namespace tovrik {

struct ClientSession {
    RpcConnection connection;
    PasswordFile password;
    bool password_refused = false;  // the client refused the password read from the file
};

// Connects to the client of the data directory (its socket, or 127.0.0.1 on port or the
// default) and, when the password file (password_file, else the data directory's
// gui_rpc_auth.cfg) could be read, authenticates. False, with error set, when the client cannot
// be reached or refuses the password. TOVRIK_RPC_TIMEOUT (seconds) bounds every wait instead
// of the default.
bool openSession(ClientSession& session, const std::string& data_directory, std::optional<int> port,
                 const std::string& password_file, std::string& error);

// One operation that answers success or an error: empty when it succeeded, else why not.
std::optional<std::string> operationError(ClientSession& session, std::string_view body);

// A query's reply, or empty with error set.
std::optional<RpcElement> queryClient(ClientSession& session, std::string_view body,
                                      std::string& error);

// An operation on a project's item: <element><project_url>…</project_url><tag>name</tag>…;
// without a tag, on the project itself.
std::string targetRequest(std::string_view element, std::string_view project_url,
                          std::string_view tag = {}, std::string_view name = {});

}  // namespace tovrik

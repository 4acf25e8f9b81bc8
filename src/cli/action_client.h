// SPDX-License-Identifier: GPL-3.0-or-later
// The actions' side of the client connection: where it is, the password, and each
// operation's outcome in words, with what to do when the client wants a password it lacks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "read/datadir.h"
#include "rpc/connection.h"

namespace tovrik {

struct ClientSession {
    RpcConnection connection;
    PasswordFile password;
    bool password_refused = false;  // the client refused the password read from the file
};

// The port asked for: --port, else TOVRIK_RPC_PORT; empty when neither; false (with error
// set) when TOVRIK_RPC_PORT holds no port.
bool chosenPort(const Options& options, std::optional<int>& port, std::string& error);

// Connects and, when the password file could be read, authenticates. False, with error set,
// when the client cannot be reached or refuses the password.
bool openSession(ClientSession& session, const Options& options, const DataPaths& paths,
                 std::string& error);

// One operation that answers success or an error: empty when it succeeded, else why not.
std::optional<std::string> operationError(ClientSession& session, std::string_view body);

// A query's reply, or empty with error set.
std::optional<RpcElement> queryClient(ClientSession& session, std::string_view body,
                                      std::string& error);

}  // namespace tovrik

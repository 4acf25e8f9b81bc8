// SPDX-License-Identifier: GPL-3.0-or-later
// The actions' side of the client connection: the port and password the command line names.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "read/datadir.h"
#include "rpc/client_session.h"

namespace tovrik {

// The port asked for: --port, else TOVRIK_RPC_PORT; empty when neither; false (with error
// set) when TOVRIK_RPC_PORT holds no port.
bool chosenPort(const Options& options, std::optional<int>& port, std::string& error);

// openSession with the port and password file of the command line.
bool openSession(ClientSession& session, const Options& options, const DataPaths& paths,
                 std::string& error);

}  // namespace tovrik

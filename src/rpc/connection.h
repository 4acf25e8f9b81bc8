// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to the local BOINC client's GUI RPC: TCP to 127.0.0.1 or the data
// directory's Unix socket, one request at a time, every wait bounded by a deadline and every
// reply by a size. Nothing here prints: each failure comes back as a text for the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "read/files.h"
#include "rpc/reply.h"

namespace tovrik {

inline constexpr int kDefaultRpcPort = 31416;

// Where the client listens: its Unix socket when socket_path is set, else 127.0.0.1:port.
struct RpcEndpoint {
    std::string socket_path;
    int port = kDefaultRpcPort;
};

// The data directory's "boinc_socket" when it is a socket and no port was asked for; else
// the port (the one asked for, else the default).
RpcEndpoint chooseEndpoint(const std::string& data_directory, std::optional<int> port);

// How long each step may take (connecting; sending a request and reading its whole reply),
// and how big a reply may grow.
struct RpcLimits {
    int timeout_ms = 10000;
    size_t max_reply = 16 << 20;
};

enum class RpcFailure { kNone, kRefused, kTimeout, kClosed, kTooLarge, kMalformed, kSystem };

struct RpcConnection {
    Fd socket{-1};
    RpcLimits limits;
    RpcFailure failure = RpcFailure::kNone;
    std::string error;  // what went wrong, in words, when failure is set
};

// Connects; false (with failure and error set) when the client cannot be reached in time.
bool rpcConnect(RpcConnection& connection, const RpcEndpoint& endpoint);

// Sends one request (its element, escaped) and reads the whole reply. Empty, with failure and
// error set, when it cannot; the connection is then of no further use.
std::optional<RpcElement> rpcCall(RpcConnection& connection, std::string_view body);

// The password as the client keeps it: the first line of the file, trimmed of white space.
// Empty, with why set to the system's reason, when the file cannot be read.
struct PasswordFile {
    std::string path;
    std::optional<std::string> password;
    std::string why;  // e.g. "Permission denied"
};
PasswordFile readPasswordFile(const std::string& path);

// auth1 and auth2 with the password. kSuccess when authorized, kUnauthorized when the client
// refused the password (it then closes the connection), kOther when the exchange failed
// (failure and error set).
ReplyKind rpcAuthorize(RpcConnection& connection, std::string_view password);

}  // namespace tovrik

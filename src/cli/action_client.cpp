// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/action_client.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tovrik {
namespace {

// Takes the whole text as a decimal int within [low, high]: trailing characters, an empty text or
// a value out of range give nullopt, so "8080x" and "0" with low 1 both fail.
std::optional<int> numberOf(const char* text, int low, int high) {
    int value = 0;
    const char* end = text + strlen(text);
    const auto [ptr, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// Why the client said <unauthorized/>, and what the user can do about it.
std::string unauthorizedText(const ClientSession& session) {
    const PasswordFile& file = session.password;
    // An unset password means the file could not be read, so the advice is about reading it;
    // otherwise the client got a password and turned it down.
    if (!file.password)
        return "the client wants its GUI RPC password, and " + file.path + " could not be read (" +
               file.why +
               "): run tovrik as root or as a member of the group that may read it (boinc on "
               "Debian), or name a readable copy with --password-file FILE";
    return "the client refused the password of " + file.path +
           ": is it the client's gui_rpc_auth.cfg? (the client reads it only when it starts)";
}

}  // namespace

// The --port option wins; the TOVRIK_RPC_PORT variable is read only without it. An unset or empty
// variable leaves port empty and still returns true, and false comes only from a variable that
// holds no valid port, with error then set.
bool chosenPort(const Options& options, std::optional<int>& port, std::string& error) {
    port = options.port;
    if (port) return true;
    const char* variable = getenv("TOVRIK_RPC_PORT");
    if (!variable || !*variable) return true;
    port = numberOf(variable, 1, 65535);
    if (!port) error = std::string("TOVRIK_RPC_PORT holds no port from 1 to 65535: ") + variable;
    return port.has_value();
}

// The steps run in order: port, wait bound, password, connection, authorization. The connection
// needs the port, and authorization needs both the connection and the password.
bool openSession(ClientSession& session, const Options& options, const DataPaths& paths,
                 std::string& error) {
    std::optional<int> port;
    if (!chosenPort(options, port, error)) return false;
    // A test or a slow host may ask for another bound on every wait.
    if (const char* seconds = getenv("TOVRIK_RPC_TIMEOUT"))
        if (const auto value = numberOf(seconds, 1, 3600))
            session.connection.limits.timeout_ms = *value * 1000;
    session.password =
        readPasswordFile(options.password_file.empty() ? paths.directory + "/gui_rpc_auth.cfg"
                                                       : options.password_file);
    // A password file the user named must be readable, while the default gui_rpc_auth.cfg may be
    // missing.
    if (!options.password_file.empty() && !session.password.password) {
        error =
            "cannot read the password file " + options.password_file + ": " + session.password.why;
        return false;
    }
    if (!rpcConnect(session.connection, chooseEndpoint(paths.directory, port))) {
        error = session.connection.error;
        return false;
    }
    // Without the password, go on: a client with an empty one needs none, and a client that
    // wants it says so, which unauthorizedText explains.
    if (!session.password.password) return true;
    switch (rpcAuthorize(session.connection, *session.password.password)) {
        case ReplyKind::kSuccess:
            return true;
        case ReplyKind::kUnauthorized:
            // Marks the session so callers can tell a refused password from other failures.
            session.password_refused = true;
            error = unauthorizedText(session);
            return false;
        default:
            error = session.connection.error;
            return false;
    }
}

// nullopt means the client reported success. Any text is the reason for failure.
std::optional<std::string> operationError(ClientSession& session, std::string_view body) {
    // With no socket nothing is sent, so the action surely was not done, unlike a call that got no
    // reply.
    if (session.connection.socket.fd < 0)
        return "not sent: the connection to the client was lost (" + session.connection.error + ")";
    const auto reply = rpcCall(session.connection, body);
    if (!reply) return session.connection.error + "; the action may or may not have been done";
    const ReplyOutcome outcome = outcomeOf(*reply);
    switch (outcome.kind) {
        case ReplyKind::kSuccess:
            return std::nullopt;
        case ReplyKind::kError:
            return "the client refused: " + outcome.error;
        case ReplyKind::kUnauthorized:
            return unauthorizedText(session);
        default:
            return std::string("the client's reply says neither success nor error");
    }
}

std::optional<RpcElement> queryClient(ClientSession& session, std::string_view body,
                                      std::string& error) {
    auto reply = rpcCall(session.connection, body);
    if (!reply) {
        error = session.connection.error;
        return std::nullopt;
    }
    const ReplyOutcome outcome = outcomeOf(*reply);
    if (outcome.kind == ReplyKind::kUnauthorized) error = unauthorizedText(session);
    if (outcome.kind == ReplyKind::kError) error = "the client refused: " + outcome.error;
    // Success is judged by error staying empty, so the caller passes it empty.
    if (!error.empty()) return std::nullopt;
    return reply;
}

}  // namespace tovrik

// SPDX-License-Identifier: GPL-3.0-or-later

#include "rpc/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rpc/md5.h"

namespace tovrik {
namespace {

// Monotonic milliseconds, so deadlines built from it are not moved by changes to the wall clock.
int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Every error path goes through here. The failure kind and text are kept on the connection and the
// socket is closed, so a later rpcCall on it returns empty at once. It always returns false, so
// callers can return its result directly.
bool fail(RpcConnection& connection, RpcFailure failure, std::string error) {
    connection.failure = failure;
    connection.error = std::move(error);
    connection.socket.reset();
    return false;
}

std::string timeoutText(const RpcConnection& connection) {
    // Rounds the timeout up to whole seconds: 1500 ms reads "2 s", 1000 ms reads "1 s".
    return std::to_string((connection.limits.timeout_ms + 999) / 1000) + " s";
}

// Waits until the socket is ready for events or the deadline passes; false on the deadline.
bool waitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so a poll cut short by a signal retries only
        // for what remains of the same deadline.
        const int64_t left = deadline - nowMs();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
    }
}

bool sendAll(RpcConnection& connection, std::string_view bytes, int64_t deadline) {
    const int fd = connection.socket.fd;
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return fail(connection, RpcFailure::kTimeout,
                        "the client took no request within " + timeoutText(connection));
        // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE. A
        // short send loops on with the remaining bytes under the same deadline.
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0)
            return fail(connection, RpcFailure::kClosed,
                        std::string("the client closed the connection: ") + strerror(errno));
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

RpcEndpoint chooseEndpoint(const std::string& data_directory, std::optional<int> port) {
    RpcEndpoint endpoint;
    if (port) {
        endpoint.port = *port;
        return endpoint;
    }
    const std::string path = data_directory + "/boinc_socket";
    struct stat status {};
    // lstat does not follow links, so only a socket file itself qualifies. Otherwise socket_path
    // stays empty and rpcConnect uses TCP on the endpoint's port.
    if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) endpoint.socket_path = path;
    return endpoint;
}

bool rpcConnect(RpcConnection& connection, const RpcEndpoint& endpoint) {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string where;
    int family = AF_INET;
    if (!endpoint.socket_path.empty()) {
        auto& local = reinterpret_cast<sockaddr_un&>(address);
        // The path and its terminating NUL must both fit in sun_path, hence >=; the memcpy below
        // copies the NUL too.
        if (endpoint.socket_path.size() >= sizeof local.sun_path)
            return fail(connection, RpcFailure::kSystem,
                        "the socket path " + endpoint.socket_path + " is too long");
        family = local.sun_family = AF_UNIX;
        memcpy(local.sun_path, endpoint.socket_path.c_str(), endpoint.socket_path.size() + 1);
        length = sizeof local;
        where = endpoint.socket_path;
    } else {
        // 127.0.0.1, never "localhost": the client listens on IPv4 only.
        auto& inet = reinterpret_cast<sockaddr_in&>(address);
        inet.sin_family = AF_INET;
        inet.sin_port = htons(static_cast<uint16_t>(endpoint.port));
        inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof inet;
        where = "127.0.0.1:" + std::to_string(endpoint.port);
    }
    // Non-blocking, so connect returns at once and the wait below bounds it by the deadline.
    connection.socket.reset(socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (connection.socket.fd < 0)
        return fail(connection, RpcFailure::kSystem, std::string("no socket: ") + strerror(errno));
    const int64_t deadline = nowMs() + connection.limits.timeout_ms;
    if (connect(connection.socket.fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        int error = errno;
        // A connect in progress is done once the socket turns writable; SO_ERROR then replaces
        // error with the real outcome, 0 on success.
        if (error == EINPROGRESS) {
            if (!waitFor(connection.socket.fd, POLLOUT, deadline))
                return fail(connection, RpcFailure::kTimeout,
                            "no answer from " + where + " within " + timeoutText(connection));
            socklen_t size = sizeof error;
            getsockopt(connection.socket.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        // ENOENT means the socket file is gone and ECONNREFUSED means nobody is listening. Both
        // are reported as kRefused, with a hint that suits the endpoint kind.
        if (error == ECONNREFUSED || error == ENOENT)
            return fail(connection, RpcFailure::kRefused,
                        "no BOINC client is listening on " + where +
                            (family == AF_INET ? " (is it running? a client started with "
                                                 "--gui_rpc_port needs --port)"
                                               : " (is it running?)"));
        if (error != 0)
            return fail(connection, RpcFailure::kSystem,
                        "cannot connect to " + where + ": " + strerror(error));
    }
    return true;
}

std::optional<RpcElement> rpcCall(RpcConnection& connection, std::string_view body) {
    if (connection.socket.fd < 0) return std::nullopt;
    // One deadline covers sending the request and every read of the reply.
    const int64_t deadline = nowMs() + connection.limits.timeout_ms;
    if (!sendAll(connection, frameRequest(body), deadline)) return std::nullopt;
    std::string received;
    size_t searched = 0;
    char buffer[65536];
    for (;;) {
        if (!waitFor(connection.socket.fd, POLLIN, deadline)) {
            fail(connection, RpcFailure::kTimeout,
                 "the client's reply did not end within " + timeoutText(connection));
            return std::nullopt;
        }
        const ssize_t got = recv(connection.socket.fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            fail(connection, RpcFailure::kClosed,
                 received.empty() ? "the client closed the connection without a reply"
                                  : "the client closed the connection in the middle of its reply");
            return std::nullopt;
        }
        received.append(buffer, static_cast<size_t>(got));
        // searched holds how much of received was already given to replyEnd without an end being
        // found. A non-zero result is the reply's length, and any bytes after it are dropped.
        const size_t end = replyEnd(received, searched);
        if (end != 0) {
            received.resize(end);
            break;
        }
        searched = received.size();
        // The size check follows the end search, so a reply whose end arrives in the read that
        // crosses max_reply is still accepted. The message rounds down to whole MiB: a 1.5 MiB
        // limit prints "1 MiB", a 1000-byte limit prints "1000 bytes".
        if (received.size() > connection.limits.max_reply) {
            const size_t limit = connection.limits.max_reply;
            fail(connection, RpcFailure::kTooLarge,
                 "the client's reply grew past " +
                     (limit >= (1 << 20) ? std::to_string(limit >> 20) + " MiB"
                                         : std::to_string(limit) + " bytes") +
                     " without ending");
            return std::nullopt;
        }
    }
    auto reply = parseReply(received);
    // A reply that does not parse marks the connection kMalformed and closes it; the empty
    // optional is returned either way.
    if (!reply) fail(connection, RpcFailure::kMalformed, "the client's reply is not well-formed");
    return reply;
}

PasswordFile readPasswordFile(const std::string& path) {
    PasswordFile result;
    result.path = path;
    // errno is cleared first, so an open refused without a system error reports "not a regular
    // file" rather than a stale message.
    errno = 0;
    Fd file(openRegularFile(path));
    if (file.fd < 0) {
        result.why = errno == 0 ? "not a regular file" : strerror(errno);
        return result;
    }
    // Only the first line counts; a password is far shorter than this.
    std::string text;
    char buffer[4096];
    // A single read of at most 4096 bytes is taken. The first line is then trimmed of spaces, tabs
    // and CR: "  abc\r\n" gives "abc", and an empty or blank file gives an empty password with no
    // why.
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
        result.why = strerror(errno);
        return result;
    }
    text.assign(buffer, static_cast<size_t>(got));
    text = text.substr(0, text.find('\n'));
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    result.password = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    return result;
}

ReplyKind rpcAuthorize(RpcConnection& connection, std::string_view password) {
    // A failed rpcCall has already recorded its failure, so only kOther is returned here.
    const auto nonce = rpcCall(connection, "<auth1/>");
    if (!nonce) return ReplyKind::kOther;
    // The nonce is the client's clock as text: hashed as sent, never as a number.
    const RpcElement* value = childOf(*nonce, "nonce");
    if (!value || value->text.empty()) {
        fail(connection, RpcFailure::kMalformed, "the client sent no nonce to authenticate with");
        return ReplyKind::kOther;
    }
    // The hash covers the nonce text followed directly by the password, and is sent as hex in
    // auth2.
    std::string salted = value->text;
    salted += password;
    const auto answer =
        rpcCall(connection, "<auth2>\n<nonce_hash>" + md5Hex(salted) + "</nonce_hash>\n</auth2>");
    if (!answer) return ReplyKind::kOther;
    if (childOf(*answer, "authorized")) return ReplyKind::kSuccess;
    // Only the presence of the child elements is checked. A refusal closes the socket without
    // setting failure or error, leaving kUnauthorized to tell the caller.
    if (childOf(*answer, "unauthorized")) {
        connection.socket.reset();  // the client closes it too
        return ReplyKind::kUnauthorized;
    }
    fail(connection, RpcFailure::kMalformed,
         "the client answered the password with neither yes nor no");
    return ReplyKind::kOther;
}

}  // namespace tovrik

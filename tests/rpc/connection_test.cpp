// SPDX-License-Identifier: GPL-3.0-or-later
// The connection against a peer on 127.0.0.1 played by a thread of the test.

#include "rpc/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "rpc/md5.h"

namespace tovrik {
namespace {

// A listening socket on a free port of 127.0.0.1, and a thread that serves one connection.
struct FakeClient {
    int listener = -1;
    int port = 0;
    std::thread thread;

    // The constructor listens before it starts the thread, so a connect made as soon as the
    // constructor returns is queued even if the thread has not reached accept yet. The thread
    // serves exactly one connection and then closes it.
    explicit FakeClient(std::function<void(int)> serve) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // The lambda captures this, so the object must outlive the thread. The destructor makes
        // sure of that by joining the thread before it closes the listener.
        thread = std::thread([this, serve] {
            const int peer = accept(listener, nullptr, nullptr);
            if (peer < 0) return;
            serve(peer);
            close(peer);
        });
    }
    // Joining first blocks until a peer has connected and serve has returned. This is why
    // RefusedWhenNothingListens connects once before its FakeClient leaves scope.
    ~FakeClient() {
        thread.join();
        close(listener);
    }
};

// One request, read up to its 0x03.
std::string readRequest(int peer) {
    // Bytes are read one at a time so that nothing past the 0x03 is consumed, and the next call
    // starts at the next request. The 0x03 itself is not kept. A closed peer or a failed recv ends
    // the loop with what was read so far.
    std::string request;
    char c = 0;
    while (recv(peer, &c, 1, 0) == 1 && c != '\x03') request += c;
    return request;
}

void sendText(int peer, const std::string& text) {
    // MSG_NOSIGNAL makes a send to a peer that has already closed return an error instead of
    // raising SIGPIPE, which would end the test process. The result of send is ignored.
    send(peer, text.data(), text.size(), MSG_NOSIGNAL);
}

std::string wrap(const std::string& body) {
    return "<boinc_gui_rpc_reply>\n" + body + "\n</boinc_gui_rpc_reply>\n\x03";
}

void connect(RpcConnection& connection, int port, int timeout_ms = 3000,
             size_t max_reply = 1 << 20) {
    connection.limits = {timeout_ms, max_reply};
    EXPECT_TRUE(rpcConnect(connection, {"", port})) << connection.error;
}

// The fake plays the whole exchange in order: the first auth request, a nonce reply, then a second
// request carrying nonce_hash. It checks that hash against the MD5 of the nonce text followed
// directly by the password, and then answers one ordinary call.
TEST(Connection, AuthorizesWithTheNonceTextAndThePassword) {
    std::string hash;
    FakeClient fake([&hash](int peer) {
        readRequest(peer);
        sendText(peer, wrap("<nonce>1797157362.931146</nonce>"));
        const std::string auth2 = readRequest(peer);
        // 12 is the length of "<nonce_hash>", so at points at the first of the 32 hex digits of
        // the hash.
        const size_t at = auth2.find("<nonce_hash>") + 12;
        hash = auth2.substr(at, 32);
        sendText(peer, wrap(hash == md5Hex("1797157362.931146secret") ? "<authorized/>"
                                                                      : "<unauthorized/>"));
        readRequest(peer);
        sendText(peer, wrap("<success/>"));
    });
    RpcConnection connection;
    connect(connection, fake.port);
    // kSuccess can only come back if the hash matched, because otherwise the fake answers
    // <unauthorized/>.
    EXPECT_EQ(rpcAuthorize(connection, "secret"), ReplyKind::kSuccess);
    const auto reply = rpcCall(connection, "<project_update/>");
    ASSERT_TRUE(reply);
    EXPECT_EQ(outcomeOf(*reply).kind, ReplyKind::kSuccess);
}

TEST(Connection, AWrongPasswordIsRefused) {
    FakeClient fake([](int peer) {
        readRequest(peer);
        sendText(peer, wrap("<nonce>1.5</nonce>"));
        readRequest(peer);
        sendText(peer, wrap("<unauthorized/>"));
    });
    RpcConnection connection;
    connect(connection, fake.port);
    EXPECT_EQ(rpcAuthorize(connection, "wrong"), ReplyKind::kUnauthorized);
}

TEST(Connection, EveryBrokenReplyFailsWithItsReason) {
    const struct {
        const char* what;
        std::function<void(int)> serve;
        RpcFailure failure;
    } cases[] = {
        {"never ends",
         [](int peer) {
             // The comma operator runs the read and then the send within one statement.
             readRequest(peer), sendText(peer, "<boinc_gui_rpc_reply>\n");
             std::this_thread::sleep_for(std::chrono::milliseconds(900));
         },
         RpcFailure::kTimeout},
        {"closed mid-reply",
         [](int peer) { readRequest(peer), sendText(peer, "<boinc_gui_rpc_reply>\n<su"); },
         RpcFailure::kClosed},
        {"closed at once", [](int peer) { readRequest(peer); }, RpcFailure::kClosed},
        {"too large", [](int peer) { readRequest(peer), sendText(peer, std::string(300000, 'x')); },
         RpcFailure::kTooLarge},
        {"not XML", [](int peer) { readRequest(peer), sendText(peer, wrap("<a>")); },
         RpcFailure::kMalformed},
    };
    for (const auto& c : cases) {
        FakeClient fake(c.serve);
        RpcConnection connection;
        // The case "too large" sends 300000 bytes with no 0x03 against this 100000-byte limit, so
        // only the size limit can end that call. "not XML" is framed and ended correctly, but <a>
        // is never closed, so only parsing can fail.
        connect(connection, fake.port, 500, 100000);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(rpcCall(connection, "<get_cc_status/>")) << c.what;
        EXPECT_EQ(connection.failure, c.failure) << c.what << ": " << connection.error;
        EXPECT_FALSE(connection.error.empty()) << c.what;
        // Every failure must be reported within 2 s, which is bounded by the 500 ms timeout rather
        // than by how long the fake waits.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
    }
}

TEST(Connection, RefusedWhenNothingListens) {
    int port = 0;
    {
        FakeClient fake([](int) {});
        port = fake.port;
        // Connect once so the fake's thread ends, then its socket closes.
        RpcConnection first;
        connect(first, port);
    }
    RpcConnection connection;
    EXPECT_FALSE(rpcConnect(connection, {"", port}));
    EXPECT_EQ(connection.failure, RpcFailure::kRefused);
    EXPECT_NE(connection.error.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
}

// A lone newline yields an empty password, which is distinct from having no password. A missing
// file yields none, and why holds the system's text for the error.
TEST(PasswordFile, FirstLineTrimmedOrWhyNot) {
    const std::string path = testing::TempDir() + "/tovrik_password_test";
    std::ofstream(path) << "  s3cret \t\nsecond line\n";
    const PasswordFile read = readPasswordFile(path);
    ASSERT_TRUE(read.password);
    EXPECT_EQ(*read.password, "s3cret");
    std::ofstream(path) << "\n";
    EXPECT_EQ(readPasswordFile(path).password, "");
    std::remove(path.c_str());
    const PasswordFile missing = readPasswordFile(path);
    EXPECT_FALSE(missing.password);
    EXPECT_EQ(missing.why, "No such file or directory");
}

TEST(Endpoint, TheDataDirectorysSocketUnlessAPortIsAskedFor) {
    const RpcEndpoint plain = chooseEndpoint("/nonexistent", std::nullopt);
    EXPECT_EQ(plain.socket_path, "");
    EXPECT_EQ(plain.port, kDefaultRpcPort);
    // A client started with --gui_rpc_unix_domain listens on boinc_socket alone.
    const std::string directory = testing::TempDir() + "/tovrik_socket_test";
    // The directory is created with mode 0700 on a temporary path.
    mkdir(directory.c_str(), 0700);
    const std::string path = directory + "/boinc_socket";
    // Any socket left at this path is removed first, because bind fails on an existing file.
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(listener, 1);
    // A port that is asked for wins over the socket file found in the directory.
    EXPECT_EQ(chooseEndpoint(directory, 4000).socket_path, "");
    const RpcEndpoint endpoint = chooseEndpoint(directory, std::nullopt);
    ASSERT_EQ(endpoint.socket_path, path);
    std::thread serve([listener] {
        const int peer = accept(listener, nullptr, nullptr);
        readRequest(peer);
        sendText(peer, wrap("<success/>"));
        close(peer);
    });
    RpcConnection connection;
    ASSERT_TRUE(rpcConnect(connection, endpoint)) << connection.error;
    const auto reply = rpcCall(connection, "<project_update/>");
    // The thread is joined before the ASSERTs. A failed ASSERT returns from the test, and a
    // std::thread destroyed while still joinable calls std::terminate.
    serve.join();
    ASSERT_TRUE(reply) << connection.error;
    EXPECT_EQ(outcomeOf(*reply).kind, ReplyKind::kSuccess);
    // A socket left by a client that is gone: refused, by its path.
    close(listener);
    RpcConnection stale;
    EXPECT_FALSE(rpcConnect(stale, endpoint));
    EXPECT_EQ(stale.failure, RpcFailure::kRefused);
    EXPECT_EQ(stale.error, "no BOINC client is listening on " + path + " (is it running?)");
    unlink(path.c_str());
    rmdir(directory.c_str());
}

}  // namespace
}  // namespace tovrik

#include "web/server.h"

#include <gmock/gmock.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

#include "common/crypto.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

constexpr Ipv4 kGuest(127, 0, 0, 2);
constexpr Ipv4 kOtherGuest(127, 0, 0, 3);
constexpr Ipv4 kThirdGuest(127, 0, 0, 4);

// More than the kernel buffers for a client that does not read.
const std::string& large_text() {
    static const std::string text = random_bytes(8 << 20);
    return text;
}

std::string get(std::string_view path) { return concat({"GET ", path, " HTTP/1.0\r\n\r\n"}); }

std::string post_head(std::string_view path, std::size_t length) {
    return concat({"POST ", path, " HTTP/1.0\r\nContent-Length: ", std::to_string(length), "\r\n\r\n"});
}

// Reads until the server closes. An empty string therefore means an orderly end without a reply,
// while a reset or 30 seconds of silence gives the text in brackets.
std::string reply_on(const UniqueFd& socket) { return read_all(socket.get()).value_or("(reset or silent)"); }

// Looks without waiting. Unread reply bytes count as well, so it tells of an end only on a
// connection that has nothing to read.
bool has_ended(const UniqueFd& socket) {
    pollfd state{socket.get(), POLLIN, 0};
    return ::poll(&state, 1, 0) == 1;
}

struct Server : testing::Test {
    Server() {
        // Port 0 lets the kernel choose a free one; server->port(0) tells which.
        options.listening_ports = {{0}};
        options.listening_address = kLoopbackAddress;
        options.document_root = root.path();
        options.request_time = options.reply_time = 1h;
    }

    // Handlers blocked in /slow must be let go before the server is destroyed, or its end could
    // wait for them forever.
    ~Server() override { release(); }

    void start() {
        server =
            WebServer::mg_start([this](auto& request, auto& to) { return handle(request, to); }, options, shortcut);
        ASSERT_TRUE(server);
    }

    Handling handle(const Request& request, Connection& connection) {
        // Left to the server, which then sends the file of that name from the document root.
        if (request.uri == "/file") return Handling::not_handled;
        if (request.uri == "/slow") {
            ++slow_handlers;
            released.wait();
        }
        if (request.uri == "/dawdle") {
            connection.send(request.remote_ip.text());
            // Well short of the 200 ms after which the kernel sends what a cork holds, whatever comes after it.
            std::this_thread::sleep_for(50ms);
        } else if (request.uri == "/echo") {
            // Reads until mg_read returns 0, at the end of the body or when the server gives up on
            // it.
            char bytes[5000];
            while (const std::size_t count = connection.mg_read(bytes, sizeof bytes)) connection.send({bytes, count});
        } else {
            connection.send(request.uri == "/large" ? large_text() : request.remote_ip.text());
        }
        return Handling::handled;
    }

    UniqueFd connect(Ipv4 from, std::string_view bytes = {}) const {
        UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const timeval patience{30, 0};
        const sockaddr_in source = Endpoint{from, 0}.socket_address();
        const sockaddr_in target = Endpoint{kLoopbackAddress, server->port(0)}.socket_address();
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        EXPECT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source), 0);
        EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
        EXPECT_TRUE(write_all(socket.get(), bytes));
        return socket;
    }

    std::vector<UniqueFd> connect_many(int count, Ipv4 from, std::string_view bytes = {}) const {
        std::vector<UniqueFd> sockets(count);
        for (auto& socket : sockets) socket = connect(from, bytes);
        return sockets;
    }

    bool serves(Ipv4 from) const { return reply_on(connect(from, get("/"))) == from.text(); }

    void await_slow_handlers(int count) const {
        // Waits up to 30 seconds. A count above the expected one fails too.
        for (int i = 0; i < 3000 && slow_handlers < count; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(slow_handlers, count);
    }

    // Puts a new promise in place before the old one is fulfilled, so that the destructor may call
    // this again after a test did; setting one promise twice would throw.
    void release() { std::exchange(gate, {}).set_value(); }

    TempDir root;
    ServerOptions options;
    // The handler would answer /quick with the client's address, so the text "at once" proves that
    // the shortcut replied.
    Shortcut shortcut = [](const Request& request) {
        return request.uri == "/quick" ? std::optional<std::string>("at once") : std::nullopt;
    };
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future();
    std::atomic<int> slow_handlers{0};
    // Declared last and so destroyed first, while everything its handlers use still exists.
    std::unique_ptr<WebServer> server;
};

TEST_F(Server, DoesNotStartWithoutItsPortOrCertificate) {
    start();
    // The first server still holds this port.
    options.listening_ports = {{server->port(0)}};
    EXPECT_FALSE(WebServer::mg_start({}, options));

    options.listening_ports = {{0, true}};
    options.ssl_certificate = root.write("broken.pem", "-----BEGIN CERTIFICATE-----\n");
    EXPECT_FALSE(WebServer::mg_start({}, options));
}

TEST_F(Server, ClientsThatStallHoldNoWorker) {
    root.write("file", large_text());
    // With a single worker, one stalled client that occupied it would block every other.
    options.num_threads = 1;
    start();
    const UniqueFd stalled[] = {connect(kGuest), connect(kGuest, "GET / HT"), connect(kGuest, post_head("/echo", 2))};
    const UniqueFd not_reading[] = {connect(kGuest, get("/large")), connect(kGuest, get("/file"))};
    EXPECT_TRUE(serves(kGuest));

    EXPECT_TRUE(write_all(stalled[2].get(), "abc"));
    // Only the announced 2 bytes of the 3 sent belong to the body.
    EXPECT_EQ(reply_on(stalled[2]), "ab");
    EXPECT_TRUE(reply_on(not_reading[0]) == large_text());
    EXPECT_TRUE(ends_with(reply_on(not_reading[1]), large_text()));
}

TEST_F(Server, TricklingDoesNotPutOffTheDeadline) {
    options.request_time = 300ms;
    start();
    const UniqueFd idle = connect(kGuest);
    const UniqueFd trickling = connect(kGuest);
    // Tries for at least 20 seconds in all. If each byte renewed the deadline of 300 ms, no write
    // would fail and the connection would still be open.
    for (int i = 0; i < 1000 && write_all(trickling.get(), "G"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(has_ended(trickling));
    EXPECT_EQ(reply_on(idle), "");
}

TEST_F(Server, AtALimitTheGreediestLosesItsOldestConnection) {
    options.max_connections = 6;
    options.max_connections_per_address = 4;
    start();
    const auto modest = connect_many(2, kOtherGuest);
    // The limit of 4 per address ends the first six of these ten, which leaves 2 + 4 = 6
    // connections, the total limit. The next stranger then costs the address with the most
    // connections its oldest, number 6.
    const auto greedy = connect_many(10, kGuest);
    EXPECT_TRUE(serves(kThirdGuest));

    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(reply_on(greedy[i]), "") << i;
    EXPECT_FALSE(has_ended(greedy[7]) || has_ended(modest[0]));
}

TEST_F(Server, AtItsLimitAClientLosesAConnectionThatHasItsReplyBeforeOneThatWaitsForItsRequest) {
    options.max_connections_per_address = 4;
    start();
    const auto waiting = connect_many(3, kGuest);
    // The client has read its reply but keeps its socket open, so the server still counts the
    // connection as the fourth.
    const UniqueFd replied = connect(kGuest, post_head("/", 0));
    EXPECT_EQ(reply_on(replied), kGuest.text());

    EXPECT_TRUE(serves(kGuest));
    EXPECT_FALSE(has_ended(waiting[0]));
}

TEST_F(Server, AtTheTotalLimitStrangersStalledHeadsMakeWayAndNoReplyUnderWayIsCut) {
    options.max_connections = 6;
    start();
    std::vector<UniqueFd> answered = connect_many(3, kGuest, get("/large"));
    std::vector<char> first(answered.size());
    // One byte received from each proves that its reply has begun before the strangers arrive.
    for (std::size_t i = 0; i < answered.size(); ++i) EXPECT_EQ(::recv(answered[i].get(), &first[i], 1, 0), 1);
    std::vector<UniqueFd> strangers;
    for (std::uint8_t host = 1; host <= 3; ++host) strangers.push_back(connect(Ipv4(127, 0, 1, host), "GET / HT"));

    // The guest has the most connections, three, but all are receiving replies. The oldest of the
    // unfinished heads goes instead.
    EXPECT_TRUE(serves(Ipv4(127, 0, 1, 4)));
    EXPECT_EQ(reply_on(strangers[0]), "");
    for (std::size_t i = 0; i < answered.size(); ++i) EXPECT_TRUE(first[i] + reply_on(answered[i]) == large_text());
    EXPECT_FALSE(has_ended(strangers[1]));
}

TEST_F(Server, SlowHandlersLeaveRoomForOthersAndAlwaysForTheProbe) {
    options.max_connections = 8;
    start();
    const auto first = connect_many(8, kGuest, get("/slow"));
    // Of eight requests from one address, two run at a time and the rest wait.
    await_slow_handlers(2);
    EXPECT_TRUE(serves(kOtherGuest));

    const auto second = connect_many(2, kOtherGuest, get("/slow"));
    // Only one of the two new requests gets to run. The remaining room is kept for the loopback
    // address, from which the watchdog probes.
    await_slow_handlers(3);
    EXPECT_TRUE(serves(kLoopbackAddress));
    EXPECT_EQ(reply_on(connect(kThirdGuest, get("/quick"))), "at once");
    EXPECT_EQ(slow_handlers, 3);

    release();
    EXPECT_EQ(reply_on(second[1]), kOtherGuest.text());
}

TEST_F(Server, ALargeBodyIsStreamedToAHandlerThatAsksAndCostsNoOtherItsReply) {
    options.max_upload_bytes = large_text().size();
    start();
    const std::string& body = large_text();
    EXPECT_TRUE(reply_on(connect(kGuest, post_head("/echo", body.size()) + body + "\r\n")) == body);
    // This handler never reads the body. Closing a socket with unread data resets it, which could
    // destroy the reply on its way, so the server has to deal with the rest of the body first. The
    // same goes for the two error replies below.
    EXPECT_EQ(reply_on(connect(kGuest, post_head("/", body.size()) + body)), kGuest.text());
    EXPECT_THAT(reply_on(connect(kGuest, post_head("/echo", body.size() + 1) + body)), StartsWith("HTTP/1.1 413 "));
    EXPECT_THAT(reply_on(connect(kGuest, "nonsense\r\n\r\n" + body)), StartsWith("HTTP/1.1 400 "));
}

// Most of what a short reply costs the device's one core is its packets. A reply that fits one leaves in it with the
// connection's end, rather than followed by a packet of its own for that, and bytes sent early wait for the rest.
TEST_F(Server, AReplyLeavesTogetherWithTheEndOfItsConnection) {
    start();
    for (const auto path : {"/quick", "/dawdle", "/"}) {
        const UniqueFd socket = connect(kGuest, get(path));
        pollfd state{socket.get(), POLLIN | POLLRDHUP, 0};
        ASSERT_EQ(::poll(&state, 1, 30000), 1) << path;
        // poll returns at the first event. If the data came ahead of the connection's end,
        // POLLRDHUP would not be set yet.
        EXPECT_TRUE(state.revents & POLLRDHUP) << path;
        EXPECT_NE(reply_on(socket), "") << path;
    }
}

TEST_F(Server, AnUploadThatFallsSilentEnds) {
    options.upload_silence = 100ms;
    start();
    // The 5 bytes are echoed, then 100 ms of silence end the reading although 99,995 bytes are
    // still due.
    EXPECT_EQ(reply_on(connect(kGuest, post_head("/echo", 100000) + "start")), "start");
}

}  // namespace
}  // namespace kelvaro

// Client and server over loopback, where a datagram is waiting at its receiver as soon as it has been sent.
#include <gtest/gtest.h>

#include <random>

#include "controller/transport/client.h"
#include "controller/transport/server.h"
#include "support/fake_clock.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using netcode::UdpSocket;
using Texts = std::vector<std::string>;

const NetcodeCredentials kSite{0x1122334455667788, netcode::Key{1, 2, 3}};
const Endpoint kAnyLoopbackPort{Ipv4(127, 0, 0, 1), 0};

UdpSocket open_socket() { return UdpSocket::open(kAnyLoopbackPort, 1 << 18).value(); }

Texts drain(const UdpSocket& socket) {
    Texts datagrams;
    while (const auto datagram = socket.receive()) datagrams.push_back(datagram->bytes);
    return datagrams;
}

class Connection : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(netcode_init());
        open_server(kServerSlots);
    }

    void open_server(std::size_t slots) { server = NetcodeServer::open(kAnyLoopbackPort, kSite, clock, slots); }

    ConnectToken token(const NetcodeCredentials& credentials = kSite, std::chrono::seconds lifetime = 30s) {
        return netcode_generate_connect_token(credentials, server->address(), clock.now_seconds(), lifetime, 5s);
    }

    NetcodeClient& add_client(ConnectToken connect_token) {
        return *clients.emplace_back(NetcodeClient::connect(std::move(connect_token), clock));
    }

    NetcodeClient& connected_client() {
        auto& client = add_client(token());
        run(300ms);
        EXPECT_EQ(client.state(), NetcodeState::connected);
        return client;
    }

    // The client believes that `tap` is its server, and everything it sends there is recorded and passed on.
    NetcodeClient& tapped_client() {
        auto connect_token = token();
        connect_token.server = tap.local();
        return add_client(connect_token);
    }

    void relay() {
        while (const auto datagram = tap.receive()) {
            const bool from_server = datagram->source == server->address();
            if (!from_server) tapped_address = datagram->source;
            (from_server ? sent_by_server : sent_by_client).push_back(datagram->bytes);
            if (from_server && server_is_heard) tap.send(tapped_address, datagram->bytes);
            if (!from_server && client_is_heard) tap.send(server->address(), datagram->bytes);
        }
    }

    void run(std::chrono::milliseconds duration) {
        for (; duration > 0ms; duration -= 100ms) {
            clock.pause(100ms);
            for (const auto& client : clients) client->update();
            relay();
            server->update();
            relay();
        }
    }

    void send_to_server(const UdpSocket& from, const Texts& datagrams) {
        for (const auto& datagram : datagrams) {
            from.send(server->address(), datagram);
            server->update();
        }
    }

    Texts server_payloads() {
        Texts payloads;
        while (const auto received = server->receive_packet()) payloads.push_back(received->payload);
        return payloads;
    }

    FakeClock clock;
    std::unique_ptr<NetcodeServer> server;
    std::vector<std::unique_ptr<NetcodeClient>> clients;
    UdpSocket tap = open_socket();
    Endpoint tapped_address;
    bool client_is_heard = true;
    bool server_is_heard = true;
    Texts sent_by_client;
    Texts sent_by_server;
};

TEST_F(Connection, CarriesPayloadsBothWaysAfterALongQuiet) {
    auto& first = connected_client();
    auto& second = connected_client();
    run(60s);

    const std::string largest(kMaxPayloadSize, 'x');
    EXPECT_FALSE(second.send_packet(largest + 'x'));
    EXPECT_TRUE(second.send_packet(largest));
    run(100ms);
    const auto received = server->receive_packet().value();
    EXPECT_EQ(received.payload, largest);
    EXPECT_EQ(received.sender.slot, 1U);
    EXPECT_EQ(received.sender.address, server->clients().at(1).address);

    EXPECT_FALSE(server->send_packet(2, "nobody"));
    EXPECT_FALSE(server->send_packet(kServerSlots, "nowhere"));
    EXPECT_TRUE(server->send_packet(1, largest));
    run(100ms);
    EXPECT_EQ(second.receive_packet(), largest);
    EXPECT_FALSE(first.receive_packet());
}

TEST_F(Connection, EitherEndMayLeaveAndItsLastWordsArrive) {
    auto& leaving = connected_client();
    auto& staying = connected_client();
    leaving.send_packet("goodbye");
    leaving.disconnect();
    run(100ms);
    EXPECT_EQ(server_payloads(), Texts{"goodbye"});
    ASSERT_EQ(server->clients().size(), 1U);

    server->send_packet(1, "closing");
    server.reset();
    staying.update();
    EXPECT_EQ(staying.state(), NetcodeState::disconnected);
    EXPECT_EQ(staying.receive_packet(), "closing");
}

TEST_F(Connection, FirstPayloadArrivesThoughTheFirstKeepAliveWasLost) {
    auto& client = tapped_client();
    run(100ms);
    server_is_heard = false;
    run(100ms);
    server_is_heard = true;
    ASSERT_TRUE(server->send_packet(0, "early"));
    relay();
    client.update();
    EXPECT_EQ(client.receive_packet(), "early");
}

TEST_F(Connection, SilenceEndsEachStageAfterTheTimeout) {
    const std::pair<std::chrono::milliseconds, NetcodeState> cuts[] = {{0ms, NetcodeState::request_timed_out},
                                                                       {100ms, NetcodeState::response_timed_out},
                                                                       {1s, NetcodeState::connection_timed_out}};
    for (const auto& [cut_after, outcome] : cuts) {
        client_is_heard = server_is_heard = true;
        auto& client = tapped_client();
        run(cut_after);
        client_is_heard = server_is_heard = false;
        run(4900ms);
        EXPECT_TRUE(is_active(client.state()));
        EXPECT_EQ(server->clients().empty(), outcome != NetcodeState::connection_timed_out);
        run(200ms);
        EXPECT_EQ(client.state(), outcome);
        EXPECT_TRUE(server->clients().empty());
    }
}

TEST_F(Connection, AnAttemptEndsWithItsToken) {
    auto& short_lived = add_client(token(NetcodeCredentials{}, 2s));
    EXPECT_EQ(add_client(token(kSite, -1s)).state(), NetcodeState::invalid_token);
    run(2100ms);
    EXPECT_EQ(short_lived.state(), NetcodeState::token_expired);
}

TEST_F(Connection, AllSlotsFillAndOneMoreIsDeniedUntilOneIsFree) {
    while (clients.size() < kServerSlots) {
        for (int i = 0; i < 50; ++i) add_client(token());
        run(300ms);
    }
    run(1s);
    ASSERT_EQ(server->clients().size(), 600U);
    auto& extra = add_client(token());
    run(1s);
    EXPECT_EQ(extra.state(), NetcodeState::denied);

    clients[17]->disconnect();
    run(100ms);
    connected_client().send_packet("newcomer");
    server->update();
    EXPECT_EQ(server->receive_packet().value().sender.slot, 17U);
}

TEST_F(Connection, OfTwoChallengedForTheLastSlotOneIsDenied) {
    open_server(1);
    auto& first = add_client(token());
    auto& second = add_client(token());
    run(300ms);
    EXPECT_EQ(first.state(), NetcodeState::connected);
    EXPECT_EQ(second.state(), NetcodeState::denied);
}

TEST_F(Connection, UnfitRequestsGetNoAnswer) {
    const Endpoint elsewhere{Ipv4(127, 0, 0, 2), server->address().port};
    const auto now = clock.now_seconds();
    const auto stranger = open_socket();
    send_to_server(stranger, {token({kSite.protocol_id, netcode::Key{9}}).request,
                              token({kSite.protocol_id + 1, kSite.private_key}).request,
                              netcode_generate_connect_token(kSite, elsewhere, now, 30s, 5s).request,
                              netcode_generate_connect_token(kSite, server->address(), now - 30, 30s, 5s).request});
    EXPECT_EQ(drain(stranger).size(), 0U);

    const auto genuine = token().request;
    send_to_server(stranger, {genuine, genuine});
    EXPECT_EQ(drain(stranger).size(), 2U);

    const auto eavesdropper = open_socket();
    send_to_server(eavesdropper, {genuine});
    EXPECT_EQ(drain(eavesdropper).size(), 0U);
}

TEST_F(Connection, ReplayedPacketsNeitherArriveNorKeepALinkAlive) {
    auto& client = tapped_client();
    run(300ms);
    client.send_packet("up");
    server->send_packet(0, "down");
    run(200ms);
    EXPECT_EQ(server_payloads(), Texts{"up"});
    EXPECT_EQ(client.receive_packet(), "down");

    const Texts upward = sent_by_client;
    const Texts downward = sent_by_server;
    client_is_heard = server_is_heard = false;
    for (int second = 0; second < 6; ++second) {
        send_to_server(tap, upward);
        for (const auto& datagram : downward) tap.send(tapped_address, datagram);
        run(1s);
    }
    EXPECT_EQ(server_payloads(), Texts{});
    EXPECT_FALSE(client.receive_packet());
    EXPECT_TRUE(server->clients().empty());
    EXPECT_EQ(client.state(), NetcodeState::connection_timed_out);
}

TEST_F(Connection, ARecordedSessionCannotBePlayedAgain) {
    auto& client = tapped_client();
    run(300ms);
    client.send_packet("log the guest in");
    client.disconnect();
    run(100ms);
    EXPECT_EQ(server_payloads().size(), 1U);

    send_to_server(tap, sent_by_client);
    EXPECT_EQ(drain(tap).size(), 0U);

    // The next client makes the server forget the expired token, which the clock then makes valid again.
    clock.jump_wall_clock(60s);
    connected_client();
    clock.jump_wall_clock(-60s);
    send_to_server(tap, sent_by_client);
    EXPECT_EQ(server_payloads(), Texts{});
}

TEST_F(Connection, ABurstLargerThanTheQueuesWaitsForASlowReader) {
    auto& client = connected_client();
    Texts burst;
    for (int i = 0; i < 300; ++i) {
        burst.push_back(std::to_string(i));
        client.send_packet(burst.back());
        server->send_packet(0, burst.back());
        if (i % 50 == 0) run(100ms);
    }
    run(6s);

    Texts at_server = server_payloads();
    Texts at_client;
    EXPECT_LT(at_server.size(), burst.size());
    for (int pass = 0; pass < 10; ++pass) {
        while (const auto payload = client.receive_packet()) at_client.push_back(*payload);
        run(100ms);
    }
    for (const auto& payload : server_payloads()) at_server.push_back(payload);
    EXPECT_EQ(at_server, burst);
    EXPECT_EQ(at_client, burst);
}

TEST_F(Connection, RandomDatagramsFromThePeersOwnAddressChangeNothing) {
    auto& client = tapped_client();
    run(300ms);
    std::mt19937 random(1);
    for (const std::size_t size : {0, 1, 17, 18, 25, 26, 326, 333, 1078, 1225, 1226, 4000}) {
        for (int prefix = 0; prefix < 256; ++prefix) {
            std::string noise(size, '\0');
            for (char& byte : noise) byte = static_cast<char>(random());
            if (size > 0) noise.front() = static_cast<char>(prefix);
            send_to_server(tap, {noise});
            tap.send(tapped_address, noise);
            client.update();
        }
    }
    client.send_packet("up");
    server->send_packet(0, "down");
    run(200ms);
    EXPECT_EQ(server_payloads(), Texts{"up"});
    EXPECT_EQ(client.receive_packet(), "down");
}

TEST_F(Connection, APortInUseOpensNoServer) { EXPECT_FALSE(NetcodeServer::open(server->address(), kSite, clock)); }

}  // namespace
}  // namespace kelvaro

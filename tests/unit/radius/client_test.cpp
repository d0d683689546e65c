#include "radius/client.h"

#include <gmock/gmock.h>

#include <future>
#include <map>
#include <set>
#include <thread>

#include "radius/attributes.h"
#include "radius/service.h"
#include "support/captured_log.h"
#include "support/fake_clock.h"
#include "support/fake_radius_server.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::HasSubstr;
using Verdict = AccessAnswer::Verdict;

RadiusPacket any_request() { return accounting_on({}, true); }

DisconnectOutcome no_session(const SessionNaming&) { return DisconnectOutcome::no_session; }

class RadiusClientTest : public testing::Test {
protected:
    void add_second_server() {
        RadiusOptions options = first.options();
        options.server2 = second.endpoint().address;
        client = RadiusClient::radius_create(options);
    }

    RadiusPacket send_request() {
        EXPECT_TRUE(client->radius_send_request(any_request()));
        return first.receive();
    }

    static std::string response_to(const RadiusPacket& request) {
        return FakeRadiusServer::reply_to(request, RadiusCode::accounting_response).bytes();
    }

    static void answer(FakeRadiusServer& server, const RadiusPacket& request) {
        server.send(FakeRadiusServer::reply_to(request, RadiusCode::accounting_response));
    }

    FakeRadiusServer first;
    FakeRadiusServer second{{Ipv4(127, 0, 0, 2), first.endpoint().port}};
    std::unique_ptr<RadiusClient> client = RadiusClient::radius_create(first.options());
};

TEST_F(RadiusClientTest, AForgedReplyCancelsNothingAndAGenuineOneCountsOnce) {
    const std::string genuine = response_to(send_request());
    std::string forged = genuine;
    forged[4] ^= 1;
    EXPECT_FALSE(client->check(forged, first.endpoint()));
    EXPECT_FALSE(client->check(genuine, second.endpoint()));
    EXPECT_FALSE(client->check(genuine, {first.endpoint().address, 9}));
    EXPECT_TRUE(client->check(genuine, first.endpoint()));
    EXPECT_FALSE(client->check(genuine, first.endpoint()));
}

TEST_F(RadiusClientTest, TakesOrdersOnlyFromAServerThatKnowsTheSecret) {
    auto order = RadiusPacket::radius_default_pack(RadiusCode::disconnect_request);
    order.sign("guessed");
    EXPECT_FALSE(client->check(order.bytes(), first.endpoint()));
    order.sign(kTestSecret);
    EXPECT_FALSE(client->check(order.bytes(), second.endpoint()));
    EXPECT_TRUE(client->check(order.bytes(), {first.endpoint().address, 50000}));
}

// The datagrams that have come to each server by each second, while the timer calls once a second.
struct Heard {
    int second;
    bool at_second_server;
    RadiusPacket packet;
};

class RetransmissionTest : public RadiusClientTest {
protected:
    RetransmissionTest() {
        RadiusOptions options = first.options();
        options.server2 = second.endpoint().address;
        client = RadiusClient::radius_create(options, clock);
    }

    std::vector<Heard> run_timer(int seconds) {
        std::vector<Heard> heard;
        for (int at = 0; at <= seconds; ++at) {
            if (at > 0) {
                clock.pause(std::chrono::seconds(1));
                client->radius_retransmit();
            }
            for (auto& packet : first.drain()) heard.push_back({at, false, std::move(packet)});
            for (auto& packet : second.drain()) heard.push_back({at, true, std::move(packet)});
        }
        return heard;
    }

    static std::vector<std::pair<int, bool>> when_and_where(const std::vector<Heard>& heard) {
        std::vector<std::pair<int, bool>> times;
        for (const Heard& one : heard) times.emplace_back(one.second, one.at_second_server);
        return times;
    }

    Client session(int number) {
        Client guest;
        guest.user = "guest" + std::to_string(number);
        guest.session_id = std::to_string(1000000 + number);
        return guest;
    }

    FakeClock clock;
};

TEST_F(RetransmissionTest, AStopIsSentAgainWithDoublingWaitsAndEachTimeAsANewRequestThatTellsItsDelay) {
    ASSERT_TRUE(client->radius_send_request(accounting_stop(client->options(), session(1), Ending::logout)));
    const auto heard = run_timer(46);
    using testing::Pair;
    EXPECT_THAT(when_and_where(heard), testing::ElementsAre(Pair(0, false), Pair(2, false), Pair(6, true),
                                                            Pair(14, true), Pair(30, false), Pair(46, false)));
    std::set<int> identifiers;
    for (const Heard& one : heard) {
        EXPECT_TRUE(one.packet.is_signed(kTestSecret)) << one.second;
        EXPECT_EQ(one.packet.find_integer(attribute::kAcctDelayTime).value_or(0), std::uint32_t(one.second));
        identifiers.insert(one.packet.id());
    }
    EXPECT_EQ(identifiers.size(), heard.size());

    // The answer to the latest ends it; the server that gave it gets what follows.
    answer(first, heard.back().packet);
    EXPECT_TRUE(client->radius_ind());
    EXPECT_THAT(run_timer(40), testing::IsEmpty());
    client->radius_send_request(any_request());
    EXPECT_EQ(first.drain().size(), 1U);
}

TEST_F(RetransmissionTest, AStartThatWasPutOffCountsItsDelayFromThenOn) {
    client->radius_send_request(accounting_start(client->options(), session(1), std::chrono::seconds(30)));
    std::vector<std::uint32_t> delays;
    for (const Heard& one : run_timer(2)) delays.push_back(one.packet.find_integer(attribute::kAcctDelayTime).value());
    EXPECT_THAT(delays, testing::ElementsAre(30, 32));
}

TEST_F(RetransmissionTest, WithOneServerEveryResendGoesToIt) {
    client = RadiusClient::radius_create(first.options(), clock);
    client->radius_send_request(accounting_stop(client->options(), session(1), Ending::logout));
    client->radius_send_request(access_request(client->options(), {"ann", "secret"}));
    using testing::Pair;
    EXPECT_THAT(when_and_where(run_timer(30)),
                testing::ElementsAre(Pair(0, false), Pair(0, false), Pair(2, false), Pair(2, false), Pair(6, false),
                                     Pair(6, false), Pair(14, false), Pair(30, false)));
}

TEST_F(RetransmissionTest, ALoginIsTriedTwiceAtItsServerThenAtTheOtherUntilItsWaitEnds) {
    const RadiusPacket login = access_request(client->options(), {"ann", "secret"});
    client->radius_send_request(login);
    const auto heard = run_timer(60);
    using testing::Pair;
    EXPECT_THAT(when_and_where(heard), testing::ElementsAre(Pair(0, false), Pair(2, false), Pair(6, true)));
    for (const Heard& one : heard) EXPECT_EQ(one.packet.bytes(), heard.front().packet.bytes());
}

TEST_F(RetransmissionTest, AnsweredAtOnceNothingIsSentTwice) {
    for (int number = 0; number < 300; ++number) {
        client->radius_send_request(accounting_start(client->options(), session(number)));
        answer(first, first.receive());
        EXPECT_TRUE(client->radius_ind());
    }
    EXPECT_THAT(run_timer(30), testing::IsEmpty());
}

// What a later request tells makes the earlier needless: it is not sent again, and it takes no identifier.
TEST_F(RetransmissionTest, AStopOrANewerInterimUpdateEndsTheRetriesOfTheSessionsInterimUpdate) {
    const RadiusOptions& nas = client->options();
    client->radius_send_request(accounting_interim(nas, session(1)));
    client->radius_send_request(accounting_interim(nas, session(2)));
    client->radius_send_request(accounting_interim(nas, session(2)));
    client->radius_send_request(accounting_stop(nas, session(1), Ending::logout));
    client->radius_send_request(accounting_on(nas, true));
    client->radius_send_request(accounting_on(nas, true));
    first.drain();
    std::vector<std::string> resent;
    for (const Heard& one : run_timer(2)) {
        resent.push_back(std::to_string(one.packet.find_integer(attribute::kAcctStatusType).value()) + ' ' +
                         std::string(one.packet.radius_find_attr(attribute::kAcctSessionId).value_or("")));
    }
    EXPECT_THAT(resent, testing::UnorderedElementsAre("3 1000002", "2 1000001", "7 "));
}

TEST_F(RetransmissionTest, AccountingIsGivenUpOnlyAfterAnHour) {
    client->radius_send_request(accounting_stop(client->options(), session(1), Ending::idle));
    clock.pause(std::chrono::minutes(59));
    client->radius_retransmit();
    EXPECT_EQ(first.drain().size() + second.drain().size(), 2U);
    clock.pause(std::chrono::minutes(1));
    client->radius_retransmit();
    EXPECT_THAT(run_timer(60), testing::IsEmpty());
}

// The broadcast address refuses our datagrams, as a dead route would: the resend at the other server lets the guest in.
TEST_F(RetransmissionTest, ALoginWhoseFirstDatagramCouldNotBeSentWaitsForTheResends) {
    RadiusOptions options = first.options();
    options.server1 = Ipv4(255, 255, 255, 255);
    options.server2 = first.endpoint().address;
    client = RadiusClient::radius_create(options, clock);
    RadiusService service(*client, clock);
    auto login = std::async(std::launch::async, [&] { return service.authenticate({"ann", "secret"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto heard = run_timer(6);
    ASSERT_EQ(heard.size(), 1U);
    first.send(FakeRadiusServer::reply_to(heard.front().packet, RadiusCode::access_accept));
    service.receive(no_session);
    EXPECT_EQ(login.get().verdict, Verdict::accepted);
}

// Fake time that passes at four times the real pace, for a wait that another thread ends.
class PacedClock : public FakeClock {
public:
    void pause(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration / 4);
        FakeClock::pause(duration);
    }
};

// A planned exit gives the Stops a few seconds to be answered: hardly any when the server answers at once.
TEST_F(RadiusClientTest, BeforeAnExitTheWaitEndsOnceTheAccountingIsAnsweredAndIsBoundedWhenItIsNot) {
    PacedClock clock;
    client = RadiusClient::radius_create(first.options(), clock);
    constexpr int kStops = 50;
    const auto send_stop = [&](int number) {
        Client guest;
        guest.user = "guest" + std::to_string(number);
        guest.session_id = std::to_string(1000000 + number);
        client->radius_send_request(accounting_stop(client->options(), guest, Ending::logout));
    };
    for (int number = 0; number < kStops; ++number) send_stop(number);
    std::thread server([&] {
        for (int number = 0; number < kStops; ++number) answer(first, first.receive());
    });
    std::thread receiver([&] {
        for (int number = 0; number < kStops; ++number) EXPECT_TRUE(client->radius_ind());
    });
    EXPECT_TRUE(client->radius_await_accounting(std::chrono::seconds(10)));
    server.join();
    receiver.join();
    EXPECT_LT(clock.elapsed(), std::chrono::seconds(2));

    // The server is away: the Stop is sent again meanwhile, and the wait ends at its bound.
    send_stop(kStops);
    const auto before = clock.elapsed();
    EXPECT_FALSE(client->radius_await_accounting(std::chrono::seconds(10)));
    EXPECT_GE(clock.elapsed() - before, std::chrono::seconds(10));
    EXPECT_LT(clock.elapsed() - before, std::chrono::milliseconds(10'100));
    EXPECT_EQ(first.drain().size(), 3U) << "at 0, 2 and 6 seconds";
}

// Every identifier waits for an answer, and the server is away.
class FullQueueTest : public RetransmissionTest {
protected:
    void fill(int stops) {
        take_log();
        for (int number = 0; number < stops; ++number) {
            EXPECT_TRUE(
                client->radius_send_request(accounting_stop(client->options(), session(number), Ending::logout)));
        }
    }

    // Answers each datagram as it comes, and gives them all.
    std::vector<RadiusPacket> answer_all() {
        std::vector<RadiusPacket> heard;
        for (bool answered = true; answered;) {
            answered = false;
            for (FakeRadiusServer* server : {&first, &second}) {
                for (auto& packet : server->drain()) {
                    answer(*server, packet);
                    EXPECT_TRUE(client->radius_ind());
                    heard.push_back(std::move(packet));
                    answered = true;
                }
            }
        }
        return heard;
    }

    // The 32 identifiers that accounting leaves, each taken by a login that waits for its answer.
    struct Logins {
        std::vector<std::future<AccessAnswer>> answers;
        std::vector<RadiusPacket> requests;
    };

    Logins hold_login_identifiers(RadiusService& service) {
        Logins logins;
        for (int number = 0; number < 32; ++number) {
            logins.answers.push_back(std::async(std::launch::async, [&] {
                return service.authenticate({"bob", "secret"});
            }));
        }
        for (int number = 0; number < 32; ++number) logins.requests.push_back(first.receive());
        return logins;
    }

    void reject(RadiusService& service, Logins& logins) {
        for (const auto& request : logins.requests) {
            first.send(FakeRadiusServer::reply_to(request, RadiusCode::access_reject));
            service.receive(no_session);
        }
        for (auto& answer : logins.answers) EXPECT_EQ(answer.get().verdict, Verdict::rejected);
    }

    static std::multiset<std::string> sessions_of(const std::vector<RadiusPacket>& packets) {
        std::multiset<std::string> sessions;
        for (const auto& packet : packets) {
            sessions.insert(std::string(packet.radius_find_attr(attribute::kAcctSessionId).value()));
        }
        return sessions;
    }
};

TEST_F(FullQueueTest, NoStopIsDroppedAndNoneSentTwiceWhenTheIdentifiersComeRound) {
    fill(256 + 44);
    EXPECT_TRUE(client->radius_alarm_get());
    EXPECT_THAT(take_log(), testing::ElementsAre(HasSubstr("radius queue is full! id = 224")));
    client->radius_timeout1();  // what the timer does on the alarm: nothing is due yet
    clock.pause(std::chrono::seconds(1));
    const auto heard = answer_all();
    const auto sessions = sessions_of(heard);
    EXPECT_EQ(sessions.size(), 300U);
    EXPECT_EQ(std::set<std::string>(sessions.begin(), sessions.end()).size(), 300U);
    // Those that waited for an identifier say so.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].find_integer(attribute::kAcctDelayTime), i < 224 ? std::nullopt : std::optional(1U)) << i;
        EXPECT_TRUE(heard[i].is_signed(kTestSecret));
    }
    EXPECT_THAT(run_timer(60), testing::IsEmpty());
}

TEST_F(FullQueueTest, ALoginWaitsForRoomAndGoesAheadOfTheWaitingAccounting) {
    RadiusService service(*client);
    Logins others = hold_login_identifiers(service);
    fill(224 + 10);
    first.drain();
    auto login = std::async(std::launch::async, [&] { return service.authenticate({"ann", "secret"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_THAT(first.drain(), testing::IsEmpty());

    // Before the login's wait is over, one answer makes room.
    std::optional<RadiusPacket> stop;
    for (auto& packet : run_timer(2)) stop = packet.packet;
    answer(first, *stop);
    service.receive(no_session);
    const RadiusPacket request = first.receive();
    ASSERT_EQ(request.code(), RadiusCode::access_request);
    first.send(FakeRadiusServer::reply_to(request, RadiusCode::access_accept));
    service.receive(no_session);
    EXPECT_EQ(login.get().verdict, Verdict::accepted);
    reject(service, others);
}

// The server's accounting is down while it answers logins: a thousand Starts wait, and are sent again meanwhile.
TEST_F(FullQueueTest, LoginsStillGoThroughWhileAThousandAccountingRequestsWait) {
    for (int number = 0; number < 1000; ++number) {
        client->radius_send_request(accounting_start(client->options(), session(number)));
    }
    run_timer(3);
    RadiusService service(*client);
    for (int login = 0; login < 40; ++login) {
        auto answer = std::async(std::launch::async, [&] { return service.authenticate({"ann", "secret"}); });
        std::optional<RadiusPacket> request;
        for (auto& packet : first.drain()) {
            if (packet.code() == RadiusCode::access_request) request = std::move(packet);
        }
        if (!request) request = first.receive();
        ASSERT_EQ(request->code(), RadiusCode::access_request) << login;
        first.send(FakeRadiusServer::reply_to(*request, RadiusCode::access_accept));
        service.receive(no_session);
        EXPECT_EQ(answer.get().verdict, Verdict::accepted) << login;
        run_timer(1);
    }
}

// With every identifier held, a resend cannot be a new request: it goes again byte for byte, its delay untold.
TEST_F(FullQueueTest, AResendWithNoIdentifierFreeIsSentUnchanged) {
    RadiusService service(*client);
    Logins logins = hold_login_identifiers(service);
    std::vector<RadiusPacket> sent = logins.requests;
    fill(300);
    for (auto& packet : first.drain()) sent.push_back(std::move(packet));
    ASSERT_EQ(sent.size(), 256U);
    std::map<std::uint8_t, std::string> first_bytes;
    for (const auto& packet : sent) first_bytes[packet.id()] = packet.bytes();

    for (const Heard& resent : run_timer(2)) {
        if (resent.packet.code() != RadiusCode::accounting_request) continue;
        EXPECT_EQ(resent.packet.bytes(), first_bytes[resent.packet.id()]);
        EXPECT_FALSE(resent.packet.find_integer(attribute::kAcctDelayTime));
    }
    reject(service, logins);
}

// What waits has a bound: Interim-Updates make room, a Stop always waits, a Start beyond it is dropped.
TEST_F(FullQueueTest, BeyondItsBoundTheBacklogGivesUpInterimUpdatesFirstAndNeverAStop) {
    const RadiusOptions& nas = client->options();
    constexpr int kBound = 224 + 4096;
    for (int number = 0; number < kBound - 1; ++number)
        client->radius_send_request(accounting_start(nas, session(number)));
    client->radius_send_request(accounting_interim(nas, session(0)));
    EXPECT_TRUE(client->radius_send_request(accounting_start(nas, session(kBound))));
    EXPECT_TRUE(client->radius_send_request(accounting_stop(nas, session(1), Ending::logout)));
    EXPECT_FALSE(client->radius_send_request(accounting_start(nas, session(kBound + 1))));
    EXPECT_THAT(take_log(), Contains(HasSubstr("radius queue is full! request dropped")));

    clock.pause(std::chrono::seconds(1));
    std::multiset<std::uint32_t> statuses;
    std::set<std::string> sessions;
    for (const auto& packet : answer_all()) {
        statuses.insert(packet.find_integer(attribute::kAcctStatusType).value());
        sessions.insert(std::string(packet.radius_find_attr(attribute::kAcctSessionId).value()));
    }
    EXPECT_EQ(statuses.count(1), std::size_t{kBound});
    EXPECT_EQ(statuses.count(2), 1U);
    EXPECT_EQ(statuses.count(3), 0U);
    EXPECT_EQ(sessions.count(session(kBound).session_id), 1U);
    EXPECT_EQ(sessions.count(session(kBound + 1).session_id), 0U);
}

// A site of 1,000 sessions with Interim-Updates every minute, and a server that is away for three.
TEST_F(FullQueueTest, InterimUpdatesOfABusySiteWaitOneASessionAndAreAllTold) {
    constexpr int kSessions = 1000;
    for (int minute = 0; minute < 3; ++minute) {
        for (int number = 0; number < kSessions; ++number) {
            client->radius_send_request(accounting_interim(client->options(), session(number)));
        }
        run_timer(60);
    }
    // The server is back; the requests that have identifiers are sent again within the longest wait.
    clock.pause(std::chrono::seconds(16));
    client->radius_retransmit();
    const auto sessions = sessions_of(answer_all());
    EXPECT_EQ(std::set<std::string>(sessions.begin(), sessions.end()).size(), std::size_t{kSessions});
    EXPECT_EQ(sessions.size(), std::size_t{kSessions}) << "each told once, by its latest";
}

TEST_F(RadiusClientTest, EachLoginGetsTheAnswerToItsOwnRequest) {
    RadiusService service(*client);
    auto ann = std::async(std::launch::async, [&] { return service.authenticate({"ann", "wrong"}); });
    const auto anns_request = first.receive();
    auto bob = std::async(std::launch::async, [&] { return service.authenticate({"bob", "right"}); });
    first.send(FakeRadiusServer::reply_to(first.receive(), RadiusCode::access_accept));
    first.send(FakeRadiusServer::reply_to(anns_request, RadiusCode::access_reject));
    service.receive(no_session);
    service.receive(no_session);
    EXPECT_EQ(ann.get().verdict, Verdict::rejected);
    EXPECT_EQ(bob.get().verdict, Verdict::accepted);
}

TEST_F(RadiusClientTest, ShowsOfflineOnlyOnceAProbeHasGoneUnanswered) {
    RadiusService service(*client);
    service.radius_send_accounting_on(false);
    EXPECT_STREQ(service.radius_status_text(), "Offline");
    first.send(FakeRadiusServer::reply_to(first.receive(), RadiusCode::accounting_response));
    service.receive(no_session);
    service.radius_send_accounting_on(true);
    EXPECT_STREQ(service.radius_status_text(), "Online");
    service.refresh_status_text();
    EXPECT_STREQ(service.radius_status_text(), "Offline");
}

}  // namespace
}  // namespace kelvaro

#include "cloud/cloud_client.h"

#include <gmock/gmock.h>

#include <future>

#include "support/fake_http_client.h"
#include "support/temp_dir.h"
#include "web/replies.h"
#include "web/server.h"

namespace kelvaro {
namespace {

constexpr Ipv4 kGuest{10, 0, 0, 2};
constexpr Ipv4 kOtherGuest{10, 0, 0, 3};

struct Cloud : testing::Test {
    FakeHttpClient http;
    CloudClient cloud{http, 1};
    CloudAccount account{"k&y", "https://cloud/v1"};
};

TEST_F(Cloud, NoValueChangesTheQuerysStructure) {
    cloud.api_get_ad(account, {"AA-01", "BB-02", "3&x= \"", "#", 1}, kGuest);
    EXPECT_THAT(http.urls, testing::ElementsAre("https://cloud/v1/ad?hotspotMAC=AA-01&userMAC=BB-02&age=3%26x%3D%20%22"
                                                "&gender=%23&showConnect=1&api_key=k%26y"));
}

TEST_F(Cloud, AnAnswerIsALineOrForPlansTheWholeBody) {
    const std::string failure = kFailureAnswer;
    const struct {
        std::optional<std::string> body;
        std::string line;
        std::string plans;
    } cases[] = {
        {std::nullopt, failure, failure},
        {"", failure, failure},
        {"one\ntwo\n", "one", "one\ntwo\n"},
        {"\ntwo", "", "\ntwo"},
        {std::string(2 << 20, 'x'), std::string(1535, 'x'), failure},
    };
    for (const auto& [body, line, plans] : cases) {
        http.body = body;
        EXPECT_EQ(cloud.api_new_user(account, {}, kGuest), line);
        EXPECT_EQ(cloud.api_get_net_plans(account), plans);
    }
}

// Answers once the test lets it, or late: a call that should have been refused then fails the test and hangs nothing.
class HeldHttpClient : public HttpClient {
public:
    std::optional<std::string> get(const std::string&, const std::vector<Header>&, std::size_t) override {
        ++calls;
        released.wait_for(std::chrono::seconds(5));
        return "answer";
    }

    std::atomic<int> calls{0};
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future();
};

// Calls that wait in the cloud until the test lets them answer.
struct HeldCalls {
    HeldHttpClient http;
    std::vector<std::future<std::string>> waiting;

    void start(const CloudClient& cloud, Ipv4 caller) {
        const int before = http.calls;
        waiting.push_back(std::async(std::launch::async, [&cloud, caller] {
            return cloud.api_get_ad({"key", "https://cloud"}, {}, caller);
        }));
        while (http.calls == before) std::this_thread::yield();
    }

    void release() {
        http.gate.set_value();
        for (auto& call : waiting) EXPECT_EQ(call.get(), "answer");
    }
};

TEST(CloudShare, CallsBeyondThePlacesAreAnsweredAtOnceWithoutReachingTheCloud) {
    HeldCalls held;
    const CloudClient cloud(held.http, 2);
    const CloudAccount account{"key", "https://cloud"};
    held.start(cloud, kGuest);
    held.start(cloud, kOtherGuest);

    EXPECT_EQ(cloud.api_get_ad(account, {}, Ipv4{10, 0, 0, 4}), kFailureAnswer);
    EXPECT_EQ(cloud.api_new_user(account, {}, Ipv4{10, 0, 0, 5}), kFailureAnswer);
    EXPECT_EQ(cloud.api_get_net_plans(account), kFailureAnswer);
    EXPECT_EQ(held.http.calls, 2);

    held.release();
    EXPECT_EQ(cloud.api_get_net_plans(account), "answer");
    EXPECT_EQ(held.http.calls, 3);
}

TEST(CloudShare, OneAddressHoldsAtMostHalfOfThePlacesAndAnotherGuestStillGetsOne) {
    HeldCalls held;
    const CloudClient cloud(held.http, 4);
    const CloudAccount account{"key", "https://cloud"};
    held.start(cloud, kGuest);
    held.start(cloud, kGuest);

    EXPECT_EQ(cloud.api_get_ad(account, {}, kGuest), kFailureAnswer);
    EXPECT_EQ(cloud.api_new_user(account, {}, kGuest), kFailureAnswer);
    EXPECT_EQ(held.http.calls, 2);
    held.start(cloud, kOtherGuest);
    EXPECT_EQ(held.http.calls, 3);

    held.release();
    // A place that was refused was never taken, and those given back are free again.
    held.waiting.clear();
    EXPECT_EQ(cloud.api_get_ad(account, {}, kGuest), "answer");
    EXPECT_EQ(cloud.api_new_user(account, {}, kGuest), "answer");
}

TEST(CloudShare, ASinglePlaceServesWhoeverComesFirst) {
    HeldCalls held;
    const CloudClient cloud(held.http, 1);
    held.start(cloud, kGuest);
    EXPECT_EQ(cloud.api_get_ad({"key", "https://cloud"}, {}, kOtherGuest), kFailureAnswer);
    EXPECT_EQ(held.http.calls, 1);
    held.release();
}

TEST(CurlClient, NoValueAddsAHeader) {
    ServerOptions options;
    options.listening_ports = {{0}};
    options.listening_address = kLoopbackAddress;
    const auto echo_key = [](const Request& request, Connection& connection) {
        connection.send(result_reply(request.mg_get_header("ApiKey").value_or("(none)")));
        return Handling::handled;
    };
    const auto server = WebServer::mg_start(echo_key, options);
    ASSERT_TRUE(server);
    const std::string url = "http://" + Endpoint{kLoopbackAddress, server->port(0)}.text();

    CurlClient client;
    EXPECT_EQ(client.get(url, {{"ApiKey", "k&y"}}, 100), "k&y");
    EXPECT_EQ(client.get(url, {{"ApiKey", ""}}, 100), "");
    EXPECT_EQ(client.get(url, {{"ApiKey", "key\r\nEvil: 1"}}, 100), std::nullopt);
}

TEST(CurlClient, ReadsNoLocalFile) {
    const TempDir directory;
    EXPECT_EQ(CurlClient().get("file://" + directory.write("secret", "text"), {}, 100), std::nullopt);
}

}  // namespace
}  // namespace kelvaro

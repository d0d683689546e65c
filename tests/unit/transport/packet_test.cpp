#include "controller/transport/packet.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "common/encoding.h"

namespace kelvaro::netcode {
namespace {

constexpr std::uint64_t kProtocol = 0x1122334455667788;
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

class PacketTest : public testing::Test {
protected:
    PacketTest() { std::iota(key.begin(), key.end(), 0); }

    std::string write(std::uint64_t sequence, PacketType type = PacketType::payload, std::string_view body = "ping") {
        return write_packet(type, body, sequence, kProtocol, key);
    }

    bool accepts(std::string_view datagram) { return read_packet(datagram, kProtocol, key, window).has_value(); }

    Key key{};
    ReplayWindow window;
};

TEST_F(PacketTest, MatchesAKnownDatagram) {
    EXPECT_EQ(to_hex(write(1000)), "25e80350ee5481715d5b91dfe24e816df9923bac4cff3c");
}

TEST_F(PacketTest, SequenceTakesOnlyTheBytesItNeeds) {
    const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 1}, {255, 1}, {256, 2}, {1ULL << 32, 5}, {kLast, 8}};
    for (const auto& [sequence, size] : cases) {
        EXPECT_EQ(write(sequence).size(), 17 + size + 4) << sequence;
        EXPECT_TRUE(accepts(write(sequence))) << sequence;
    }
}

TEST_F(PacketTest, AnyDamageIsRejectedAndLeavesTheWindowAlone) {
    const auto genuine = write(1000);
    for (std::size_t bit = 0; bit < genuine.size() * 8; ++bit) {
        auto damaged = genuine;
        damaged[bit / 8] ^= static_cast<char>(1 << bit % 8);
        EXPECT_FALSE(accepts(damaged)) << bit;
        EXPECT_FALSE(accepts(genuine.substr(0, bit / 8))) << bit;
    }
    EXPECT_FALSE(read_packet(genuine, kProtocol + 1, key, window));
    EXPECT_TRUE(accepts(write(0)));
    EXPECT_TRUE(accepts(genuine));
}

TEST_F(PacketTest, BodyMustFitItsType) {
    const struct {
        int type;
        std::size_t size;
        bool fits;
    } cases[] = {{0, 0, false},   {1, 0, true},     {1, 1, false}, {2, 308, true}, {2, 307, false}, {3, 308, true},
                 {3, 368, false}, {4, 8, true},     {4, 0, false}, {5, 0, false},  {5, 1, true},    {5, 1200, true},
                 {6, 0, true},    {5, 1201, false}, {6, 1, false}, {7, 0, false}};
    std::uint64_t sequence = 0;
    for (const auto& [type, size, fits] : cases) {
        EXPECT_EQ(accepts(write(sequence++, static_cast<PacketType>(type), std::string(size, 'x'))), fits)
            << type << " with " << size;
    }
}

TEST_F(PacketTest, EachSequencePassesOnceWhileItIsRecent) {
    const std::pair<std::uint64_t, bool> arrivals[] = {{0, true},
                                                       {0, false},
                                                       {2, true},
                                                       {1, true},
                                                       {1, false},
                                                       {257, true},
                                                       {2, false},
                                                       {3, true},
                                                       {1000, true},
                                                       {744, false},
                                                       {745, true},
                                                       {745, false},
                                                       {1ULL << 32, true},
                                                       {1000, false},
                                                       {(1ULL << 33), true},
                                                       {(1ULL << 33) - 255, true},
                                                       {kLast, true},
                                                       {kLast, false},
                                                       {kLast - 255, true},
                                                       {kLast - 256, false},
                                                       {0, false}};
    for (const auto& [sequence, passes] : arrivals) EXPECT_EQ(accepts(write(sequence)), passes) << sequence;
}

TEST_F(PacketTest, HandshakePacketsDoNotMoveTheWindow) {
    EXPECT_TRUE(accepts(write(1ULL << 63, PacketType::denied, "")));
    EXPECT_TRUE(accepts(write(0)));
}

}  // namespace
}  // namespace kelvaro::netcode

#include "service/notices.h"

#include <gmock/gmock.h>

namespace kelvaro {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

std::vector<std::string> leases_in(const std::vector<std::string>& reads) {
    NoticeStream<LeaseNotice> stream;
    std::vector<std::string> found;
    for (const auto& bytes : reads) {
        for (const auto& lease : stream.feed(bytes)) found.push_back(lease.mac.colons() + ' ' + lease.ip.text());
    }
    return found;
}

TEST(Notices, EveryLeaseIsFoundOnceWhereverTheReadsCut) {
    const auto bytes = "|02:00:00:00:00:01|10.200.0.17|1772719629000|\0|02:00:00:00:00:02|10.200.0.2|1772719629001|\0"s;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        EXPECT_THAT(leases_in({bytes.substr(0, cut), bytes.substr(cut)}),
                    ElementsAre("02:00:00:00:00:01 10.200.0.17", "02:00:00:00:00:02 10.200.0.2"))
            << cut;
    }
}

TEST(Notices, RubbishCostsNoLaterNotice) {
    for (const auto& rubbish : {"hello\n"s, "|no|fields|\0"s, "|02:00:00:00:00:01|\0"s, '|' + std::string(500, 'x')}) {
        EXPECT_THAT(leases_in({rubbish, "|02:00:00:00:00:01|10.200.0.9|1|\0"s}),
                    ElementsAre("02:00:00:00:00:01 10.200.0.9"));
    }
}

TEST(Notices, AStationNeedsItsBarsButNoNul) {
    NoticeStream<StationNotice> stream;
    EXPECT_TRUE(stream.feed("02-00-00-00-00-0A\0"s).empty());
    const auto stations = stream.feed("|02-00-00-00-00-0A|");
    ASSERT_EQ(stations.size(), 1U);
    EXPECT_EQ(stations[0].mac.dashed(), "02-00-00-00-00-0A");
}

}  // namespace
}  // namespace kelvaro

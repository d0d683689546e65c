#include "fuzz.h"
#include "service/notices.h"

using namespace kelvaro;
using namespace std::string_view_literals;

namespace {

// Whatever came before, and however it was cut, the next whole record is found.
template <typename Notice>
void require_recovery(std::string_view input, std::string_view record) {
    NoticeStream<Notice> stream;
    const std::size_t piece = 1 + input.size() % 61;
    for (std::size_t at = 0; at < input.size(); at += piece) stream.feed(input.substr(at, piece));
    stream.feed("\0"sv);
    REQUIRE(stream.feed(record).size() == 1);
}

}  // namespace

FUZZ(input) {
    require_recovery<LeaseNotice>(input, "|02:00:00:00:00:01|10.200.0.7|1772719629000|\0"sv);
    require_recovery<StationNotice>(input, "|02-00-00-00-00-01|\0"sv);
}

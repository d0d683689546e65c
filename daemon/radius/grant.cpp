/*
 * Turns the attributes of an Access-Accept into a Grant. An absent attribute reads as zero or
 * empty text, which leaves that limit off.
 */
#include "radius/grant.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "radius/attributes.h"

namespace kelvaro {
namespace {

using namespace attribute;

// Whole units of 1024, the rest dropped: 2000000 gives "1953kbit".
Rate wispr_rate(std::uint32_t bits_per_second) { return Rate(std::to_string(bits_per_second / 1024) + "kbit"); }

// "upload/download", or one rate for both. After a blank come burst settings, which we do not offer.
void read_rate_limit(std::string_view text, Grant& grant) {
    text = trim(text.substr(0, text.find('\0')));
    // "2M/10M 4M/20M" is cut to "2m/10m", which gives "2mbit" up and "10mbit" down.
    const std::string rates = str_tolower(text.substr(0, text.find(' ')));
    const auto parts = str_tokenize(rates, "/");
    if (parts.empty()) return;
    const char* const unit = parts.size() <= 2 ? "bit" : "";
    grant.up_speed = Rate(std::string(parts[0]) + unit);
    grant.down_speed = parts.size() == 1 ? grant.up_speed : Rate(std::string(parts[1]) + unit);
}

std::int32_t session_seconds(std::uint32_t timeout) {
    // All ones means no limit, as zero does. Other values are capped so that the cast can't turn
    // negative: 3000000000 becomes 2147483647.
    if (timeout == std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(timeout, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Grant read_grant(const RadiusPacket& accept) {
    const auto number = [&](Attribute attribute) { return accept.find_integer(attribute).value_or(0); };
    Grant grant;
    // Both directions must be set and nonzero; otherwise neither counts and the Mikrotik limit is
    // read.
    if (number(kWisprBandwidthMaxUp) != 0 && number(kWisprBandwidthMaxDown) != 0) {
        grant.up_speed = wispr_rate(number(kWisprBandwidthMaxUp));
        grant.down_speed = wispr_rate(number(kWisprBandwidthMaxDown));
    } else {
        read_rate_limit(accept.radius_find_attr(kMikrotikRateLimit).value_or(""), grant);
    }
    grant.session_timeout = session_seconds(number(kSessionTimeout));
    // Widened before the shift, as a 32-bit value can't be shifted by 32. High 1 and low
    // 1073741824 make 5 GiB.
    grant.quota = std::uint64_t{number(kMikrotikTotalLimitGigawords)} << 32 | number(kMikrotikTotalLimit);
    const auto interval = static_cast<std::uint16_t>(number(kAcctInterimInterval));
    if (interval >= 60) grant.interim_interval = interval;
    return grant;
}

}  // namespace kelvaro

#pragma once

#include <cstdint>

#include "clients/rate.h"
#include "radius/packet.h"

namespace kelvaro {

// The limits of an Access-Accept. Zero, or an empty rate, is no limit.
struct Grant {
    Rate down_speed;
    Rate up_speed;
    std::int32_t session_timeout = 0;
    std::uint64_t quota = 0;
    std::uint16_t interim_interval = 0;
};

Grant read_grant(const RadiusPacket& accept);

}  // namespace kelvaro

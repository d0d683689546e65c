// The attributes we write and read: RFC 2865, 2866, 2869, 3579 and 5176, and two vendors' dictionaries.
#pragma once

#include "radius/packet.h"

namespace kelvaro::attribute {

// Each constant is the key by which find_integer, radius_find_attr and set_integer pick an
// attribute in a packet; a lone number is a standard type.
inline constexpr Attribute kUserName{1};
inline constexpr Attribute kUserPassword{2};
inline constexpr Attribute kNasIpAddress{4};
inline constexpr Attribute kFramedIpAddress{8};
inline constexpr Attribute kSessionTimeout{27};
inline constexpr Attribute kProxyState{33};
inline constexpr Attribute kCalledStationId{30};
inline constexpr Attribute kCallingStationId{31};
inline constexpr Attribute kNasIdentifier{32};
inline constexpr Attribute kAcctStatusType{40};
// RadiusClient rewrites this before a resend, and a changed value takes a new identifier and
// authenticator.
inline constexpr Attribute kAcctDelayTime{41};
inline constexpr Attribute kAcctInputOctets{42};
inline constexpr Attribute kAcctOutputOctets{43};
inline constexpr Attribute kAcctSessionId{44};
inline constexpr Attribute kAcctSessionTime{46};
inline constexpr Attribute kAcctTerminateCause{49};
// The octet counters are 32 bits wide, and this counts their wraps: 5 GiB is 1 here and 1073741824
// in kAcctInputOctets.
inline constexpr Attribute kAcctInputGigawords{52};
inline constexpr Attribute kAcctOutputGigawords{53};
inline constexpr Attribute kEventTimestamp{55};
inline constexpr Attribute kNasPortType{61};
inline constexpr Attribute kMessageAuthenticator{80};
inline constexpr Attribute kAcctInterimInterval{85};
inline constexpr Attribute kNasPortId{87};
inline constexpr Attribute kErrorCause{101};

// The second number is the vendor, which keeps this type 8 apart from kFramedIpAddress and
// kWisprBandwidthMaxDown.
inline constexpr Attribute kMikrotikRateLimit{8, 14988};
inline constexpr Attribute kMikrotikHostIp{10, 14988};
inline constexpr Attribute kMikrotikTotalLimit{17, 14988};
inline constexpr Attribute kMikrotikTotalLimitGigawords{18, 14988};

inline constexpr Attribute kWisprBandwidthMaxUp{7, 14122};
inline constexpr Attribute kWisprBandwidthMaxDown{8, 14122};

}  // namespace kelvaro::attribute

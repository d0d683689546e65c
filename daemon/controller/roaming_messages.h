// The guests' events as they travel between access points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clients/client.h"
#include "controller/message.h"

namespace kelvaro {

std::string kctrl_msg_build_logged_device(const SessionTerms& session);
std::string kctrl_msg_build_user_logout(const SessionTerms& session);

// Hands the session to the access point with that WAN address.
std::string kctrl_msg_build_user_active(const SessionTerms& remaining, std::string_view access_point);

std::string kctrl_msg_build_device_event(const Mac& station, Ipv4 seen_at);

// None without a MAC address. An address that is none reads as 0.0.0.0, which has no slot.
std::optional<SessionTerms> read_session(const Fields& fields);

}  // namespace kelvaro

// The forms of reply that the handlers share, each as the bytes to send. Pages and tools in the field have met these
// very bytes, stray blanks included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

inline constexpr char kNotAuthorized[] = "Not authorized";

// The JSON forms carry plain text as often as JSON. These three have no Content-Length.
std::string json_reply(std::string_view text);
std::string json_number_reply(std::int64_t number);
std::string wan_list_reply(const std::vector<std::string>& slots);

std::string json_length_reply(std::string_view text);
std::string json_pieces_reply(std::string_view text);

// A json_pieces_reply and then a CR LF that its Content-Length does not count.
std::string json_comma_reply(std::string_view text);

std::string result_reply(std::string_view text);
std::string not_found_reply();

// Every line of the page goes out with CR LF, also what follows the last line feed.
std::string file_page_reply(std::string_view page);

std::string login_redirect();
std::string login_ok_redirect(std::string_view token);

}  // namespace kelvaro

#include "web/replies.h"

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::string_view not_found_page =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv='Content-Type' content='text/html; charset=utf-8' />\r\n"
    "<meta name='viewport' content='width=device-width, initial-scale=1'>\r\n"
    "<title>Error 404 Not Found</title>\r\n"
    "<style>\r\n"
    "\t@media only screen and (max-width: 280px) {\r\n"
    "\t\tbody { width: 95%; }\r\n"
    "\t\tp { width: 95%; }\r\n"
    "\t\th1 { font-size: 1.5em; margin: 0 0 0.3em; }\r\n"
    "\t}\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<h1>HTTP ERROR: 404</h1>\r\n"
    "</body>\r\n"
    "</html>\r\n";
static_assert(not_found_page.size() == 415);

std::string with_length(std::string_view head, std::string_view body) {
    return concat({head, "Content-Length: ", std::to_string(body.size()), "\r\n\r\n", body});
}

}  // namespace

std::string json_reply(std::string_view text) {
    return concat({"HTTP/1.0 200 OK \r\nContent-Type: application/json \r\n\r\n", text});
}

std::string json_number_reply(std::int64_t number) { return json_reply(std::to_string(number)); }

std::string wan_list_reply(const std::vector<std::string>& slots) { return json_reply(join(slots, ",")); }

std::string json_length_reply(std::string_view text) {
    return with_length("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n", text);
}

std::string json_pieces_reply(std::string_view text) {
    return with_length("HTTP/1.0 200 OK \r\nContent-Type: application/json\r\n", text);
}

std::string json_comma_reply(std::string_view text) { return json_pieces_reply(text) + "\r\n"; }

std::string result_reply(std::string_view text) {
    return with_length("HTTP/1.1 200 OK \r\nContent-Type: text/html\r\nConnection: close\r\n", text);
}

std::string not_found_reply() {
    return concat({"HTTP/1.0 404 Not Found \r\nContent-Type: text/html\r\nPragma: no-cache\r\n\r\n", not_found_page});
}

std::string file_page_reply(std::string_view page) {
    return "HTTP/1.0 200 OK \r\nContent-Type: text/html\r\n\r\n" + str_replace(page, "\n", "\r\n") + "\r\n";
}

// Strict keeps the browser from adding either cookie to any request that another site's page makes, a navigation
// included: with for_login such a post would be taken for a login, and its wrong passwords counted.
std::string login_redirect() {
    return "HTTP/1.1 302 Found\r\nSet-Cookie: for_login=yes; SameSite=Strict\r\nLocation: /login.htm\r\n\r\n";
}

std::string login_ok_redirect(std::string_view token) {
    return concat({"HTTP/1.1 302 Found\r\nSet-Cookie: for_login=no; SameSite=Strict\r\nSet-Cookie: sessauth=", token,
                   "; SameSite=Strict\r\nLocation: /admin.htm\r\n\r\n"});
}

}  // namespace kelvaro

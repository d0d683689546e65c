#include "portal/pages.h"

#include <ctime>

#include "common/encoding.h"
#include "common/text.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

constexpr std::string_view kReplyStart = "HTTP/1.0 200 OK \r\nContent-Type: text/html\r\nPragma: no-cache\r\n";

constexpr std::string_view kDocumentStart =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\r\n";

constexpr std::string_view kStatusStyle =
    "<style type=\"text/css\">\r\n"
    "body { margin: 2em 1em; font: 1em/1.5 system-ui, sans-serif; color: #1c2430; background: #f2f4f7; }\r\n"
    "table { width: 100%; max-width: 24em; margin: auto; border-collapse: collapse; background: #fff; }\r\n"
    "th, td { padding: .6em 1em; border: solid #dde2e8; border-width: 1px 0; text-align: right; }\r\n"
    "th { color: #566070; font-weight: normal; text-align: left; }\r\n"
    "td[colspan] { padding: 1em; font-size: 1.2em; font-weight: bold; text-align: center; word-break: break-all; }\r\n"
    "input { padding: .6em 2em; border: 0; border-radius: .3em; font: inherit; color: #fff; background: #1a5fb4; }\r\n"
    "</style>\r\n";

std::string document(std::string_view head, std::string_view body) {
    return concat({kDocumentStart, head, "</head>\r\n<body>\r\n", body, "</body>\r\n</html>\r\n"});
}

std::string row(std::string_view label, std::string_view value) {
    return concat({"<tr><th>", label, "&nbsp;</th><td>&nbsp;", html_escape(value), "</td></tr>\r\n"});
}

std::string wide_row(std::string_view markup) { return concat({"<tr><td colspan=\"2\">", markup, "</td></tr>\r\n"}); }

std::string button(std::string_view label, std::string_view method, std::string_view action) {
    return concat({"<form action=\"", html_escape(action), "\" method=\"", method, R"("><input type="submit" value=")",
                   label, "\" /></form>"});
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

std::string quota_text(const Client& client) {
    return client.unlimited_quota() ? "UNLIMITED" : megabytes(client.quota);
}

std::string time_text(const Client& client) {
    if (client.unlimited_time) return "UNLIMITED";
    const std::time_t seconds = client.time_left;
    std::tm left{};
    ::gmtime_r(&seconds, &left);
    return str_format("%d.%02d:%02d:%02d", left.tm_yday, left.tm_hour, left.tm_min, left.tm_sec);
}

// Any other scheme could run a script in our name.
bool is_web_url(std::string_view url) {
    const std::string lower = str_tolower(url);
    return starts_with(lower, "http://") || starts_with(lower, "https://");
}

}  // namespace

std::string session_status_page(const Client& client) {
    const std::string table = concat({
        "<table align=\"center\">\r\n",
        wide_row(html_escape(client.user)),
        row("Time", time_text(client)),
        row("Download", client.down_speed.text()),
        row("Upload", client.up_speed.text()),
        row("Bandwidth", quota_text(client)),
        row("Downloaded", megabytes(client.down_total)),
        row("Uploaded", megabytes(client.up_total)),
        wide_row(button("LOGOUT", "post", "http://1.0.0.0/logout")),
        "</table>\r\n",
    });
    return concat({kReplyStart, "Ip: ", client.ip.text(), "\r\nMAC: ", client.mac.dashed(), "\r\nIs-HTTPS: 1\r\n\r\n",
                   document(concat({"<title>Hotspot</title>\r\n", kStatusStyle}), table)});
}

std::string login_result_page(const Client& client, const Grant& grant, std::string_view dst) {
    if (!is_web_url(dst)) dst = {};
    const std::string head = concat(
        {R"(<meta http-equiv="refresh" content="0;URL=)", html_escape(dst), "\" />\r\n<title>Kelvaro</title>\r\n"});
    const std::string body = concat({
        "<div style=\"display:none\">\r\n<table>\r\n",
        row("Account", client.user),
        row("Time", time_text(client)),
        row("Download Limit Speed", grant.down_speed.text()),
        row("Upload Limit Speed", grant.up_speed.text()),
        row("Quota", quota_text(client)),
        row("Total Downloaded", megabytes(0)),
        row("Total Uploaded", megabytes(0)),
        wide_row(button("Continue...", "get", dst)),
        "</table>\r\n</div>\r\n",
    });
    return concat({kReplyStart, "\r\n", document(head, body)});
}

std::string close_window_page() {
    return result_reply(R"(<html><script type="text/javascript">window.open('javascript:window.open("", "_self", "");)"
                        R"(window.close();', '_self');</script></html>)");
}

}  // namespace kelvaro

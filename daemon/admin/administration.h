#pragma once

#include <string>

#include "admin/certificate.h"
#include "admin/firmware_image.h"
#include "admin/login_throttle.h"
#include "admin/routes.h"
#include "admin/services.h"
#include "admin/session.h"
#include "web/connection.h"

namespace kelvaro {

struct AdminPages {
    std::string login_page_text;
    std::string admin_page_text;

    // A page that cannot be read ends the process.
    static AdminPages load();
};

// The administration side of the web server: the login, the two pages and the API behind them.
class Administration {
public:
    // Makes the first token. The configuration must have been loaded.
    Administration(AdminServices services, AdminPages pages);

    // Called by several worker threads at once.
    Handling handle(const Request& request, Connection& connection);

private:
    std::string call_api(AdminRoute route, const Request& request);
    void receive_upload(const Request& request, Connection& connection);
    std::string log_out(const Request& request);
    std::string page_branch(const Request& request);
    std::string log_in(const Request& request);

    const AdminServices services_;
    const AdminPages pages_;
    AdminSession session_;
    LoginThrottle login_throttle_;
    FirmwareImage firmware_image_;
    Certificate certificate_;
};

}  // namespace kelvaro

#pragma once

#include <string>
#include <string_view>

#include "admin/firmware_image.h"
#include "admin/query.h"
#include "admin/services.h"
#include "admin/session.h"

namespace kelvaro {

// A call of the administration API that has passed the token check.
struct AdminCall {
    const AdminServices& services;
    AdminSession& session;
    FirmwareImage& firmware_image;
    Query query;
};

// Does what the call asks and gives the whole reply.
using AdminRoute = std::string (*)(AdminCall& call);

// Null for a path that is none of the API's GET routes.
AdminRoute find_get_route(std::string_view path);

}  // namespace kelvaro

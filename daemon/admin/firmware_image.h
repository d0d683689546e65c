#pragma once

#include <string>

#include "common/guarded.h"
#include "common/process.h"
#include "web/connection.h"

namespace kelvaro {

// The image that the administrator uploads and then has flashed. Both calls give the text for the page, and take
// turns, so that what is flashed is what was tested.
class FirmwareImage {
public:
    explicit FirmwareImage(Runner& runner) : runner_(runner) {}

    std::string upload(const Request& request, Connection& connection);

    // Success restarts the device, normally before this returns.
    std::string flash(bool keep_settings);

private:
    std::string digest() const;

    Runner& runner_;
    Guarded<bool> passed_test_{false};
};

}  // namespace kelvaro

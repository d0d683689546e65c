#pragma once

#include <optional>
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
    // None for an image that passed its test.
    std::optional<std::string> refusal_of_upload(const Request& request, Connection& connection) const;
    std::string digest() const;

    Runner& runner_;
    Guarded<bool> passed_test_{false};
};

}  // namespace kelvaro

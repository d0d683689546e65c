#pragma once

#include <string>
#include <vector>

#include "common/address.h"
#include "common/guarded.h"
#include "common/paths.h"

namespace kelvaro {

// The devices that pass without a login.
struct DeviceEntries {
    std::vector<Ipv4> addresses;
    std::vector<Mac> macs;
};

// The walled-garden list and the device whitelist. Any thread may call.
class Whitelists {
public:
    explicit Whitelists(std::string garden_path = paths::kWhitelist, std::string device_path = paths::kDeviceWhitelist);

    // Each refreshes its text and changes no rule. A missing file is logged and ends the process with status 1.
    void load_whitelist();
    void load_dev_whitelist();

    std::string whitelist_text() const { return whitelist_text_.copy(); }
    std::string devwhitelist_text() const { return devwhitelist_text_.copy(); }

    // These read the files as they are now; a missing one has no entries. Host names are the DNS server's business.
    std::vector<Ipv4> garden_addresses() const;
    DeviceEntries device_entries() const;

private:
    std::string garden_path_;
    std::string device_path_;
    Guarded<std::string> whitelist_text_;
    Guarded<std::string> devwhitelist_text_;
};

}  // namespace kelvaro

// The USB modems that are plugged in.
#pragma once

#include <string>

#include "common/process.h"

namespace kelvaro {

// The serial and control ports, grouped by the USB device that they belong to.
std::string get_modem_devices_json(const std::string& sysfs = "/sys");

// The USB devices that a modem driver has taken, with what the modem database knows of them.
std::string get_modem_data_json(const std::string& usb_devices = "/sys/kernel/debug/usb/devices",
                                const std::string& modem_db = "/etc/modem_db");

// The network interface that the kernel last gave an RNDIS modem; empty when there is none.
std::string rndis_ifname_get(Runner& runner);

}  // namespace kelvaro

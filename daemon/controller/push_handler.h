#pragma once

#include "controller/ports.h"
#include "controller/services.h"
#include "controller/wifi_info.h"

namespace kelvaro {

// Applies a configuration push that is meant for this access point. A step that fails does not hold up the others.
// New Wi-Fi settings take 15 s; an update order ends the process, and a reboot order or a new LAN DNS the system.
class PushHandler final : public MessageHandler {
public:
    PushHandler(const ControllerServices& services, OwnWifiInfo& wifi_info)
        : services_(services), wifi_info_(wifi_info) {}

    void apply(MessageType, const Fields& fields) override { kctrl_msg_apply_config(fields); }

private:
    void kctrl_msg_apply_config(const Fields& fields);
    void store_line(const Fields& push, Field field, const char* key);
    void store_filter(const Fields& push);
    void obey_update_order(const Fields& push);
    bool store_new_lan_dns(const Fields& push);
    void store_walled_garden(const Fields& push);
    void apply_wifi(const Fields& push);

    const ControllerServices& services_;
    OwnWifiInfo& wifi_info_;
};

}  // namespace kelvaro

#pragma once

#include <string>

#include "common/guarded.h"
#include "controller/ports.h"
#include "controller/services.h"
#include "controller/wifi_info.h"

namespace kelvaro {

// What this access point says about itself. Every peer asks every few seconds, so an answer starts no program.
class OwnStatus final : public StatusSource {
public:
    OwnStatus(const ControllerServices& services, const OwnWifiInfo& wifi);

    int cpu_count() const { return cpu_count_; }

    void set_identity(double bench_points, Ipv4 local_ip, const std::string& public_ip);
    void kctrl_lan_dns_refresh();

    Fields status() const override;
    Usage usage() const override;

private:
    const ControllerServices& services_;
    const OwnWifiInfo& wifi_;
    const int cpu_count_;
    Guarded<Fields> remembered_;
};

}  // namespace kelvaro

#include "service/peer_link_starter.h"

#include "common/log.h"

namespace kelvaro {

void PeerLinkStarter::try_set_up() {
    if (controller_.has_public_ip()) return;
    if (profile_.wan_port.empty()) {
        KELVARO_INFO("unable get wan interface");
        return;
    }
    lacked_address_ = !kctrl_local_ip();
    if (lacked_address_) return;

    KELVARO_INFO("Start kcontroller_setup()");
    controller_.kcontroller_setup();
    KELVARO_INFO("End kcontroller_setup()");
}

}  // namespace kelvaro

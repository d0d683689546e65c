#include "common/interface.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "common/address.h"
#include "common/crypto.h"
#include "common/unique_fd.h"

namespace kelvaro {

std::string get_iface_mac_text(const std::string& interface, Clock& clock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq request{};
        interface.copy(request.ifr_name, sizeof request.ifr_name - 1);
        if (::ioctl(socket.get(), SIOCGIFHWADDR, &request) == 0) return Mac::from(request.ifr_hwaddr).dashed();
        clock.pause(std::chrono::seconds(1));
    }
    return gen_random_digits(17);
}

}  // namespace kelvaro

#include "clients/session_backup.h"
#include "fuzz.h"

using namespace kelvaro;

namespace {

void require_one_faithful_line(const SessionTerms& terms) {
    Client client{{terms.ip}, Presence::active, terms.user, terms.mac, terms.dev_type};
    client.down_speed = terms.down_speed;
    client.up_speed = terms.up_speed;
    client.time_left = terms.time_left;
    client.quota = terms.quota;

    const auto restored = parse_backup(backup_line(client));
    REQUIRE(restored.size() == 1);
    REQUIRE(restored[0].user == terms.user && restored[0].ip == terms.ip && restored[0].mac == terms.mac);
    REQUIRE(restored[0].up_speed.text() == terms.up_speed.text());
    REQUIRE(restored[0].time_left == terms.time_left && restored[0].quota == terms.quota);
}

}  // namespace

FUZZ(input) {
    for (const auto& terms : parse_backup(input)) require_one_faithful_line(terms);
    // A guest chooses its user name.
    if (!input.empty()) require_one_faithful_line({std::string(input), Ipv4(10, 200, 0, 7)});
}

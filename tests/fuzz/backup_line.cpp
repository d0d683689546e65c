#include "clients/session_backup.h"
#include "fuzz.h"

using namespace kelvaro;

namespace {

void require_one_faithful_line(const SavedSession& saved) {
    const SessionTerms& terms = saved.terms;
    // A line of eight fields comes back as one of the whole form, under the id that a restore gives it.
    const SessionSoFar so_far = saved.so_far.value_or(SessionSoFar{" 5032614070947"});
    Client client{{terms.ip}, Presence::active, terms.user, terms.mac, terms.dev_type};
    client.session_id = so_far.session_id;
    client.down_speed = terms.down_speed;
    client.up_speed = terms.up_speed;
    client.time_left = terms.time_left;
    client.time_used = so_far.time_used;
    client.quota = terms.quota;
    client.down_total = so_far.down_total;
    client.up_total = so_far.up_total;
    client.interim_interval = terms.interim_interval;

    const auto restored = parse_backup(backup_line(client));
    REQUIRE(restored.size() == 1 && restored[0].so_far);
    const SessionTerms& again = restored[0].terms;
    REQUIRE(again.user == terms.user && again.ip == terms.ip && again.mac == terms.mac);
    REQUIRE(again.down_speed.text() == terms.down_speed.text() && again.up_speed.text() == terms.up_speed.text());
    // The file keeps a device type up to its first blank, as it always has.
    REQUIRE(again.dev_type == terms.dev_type.substr(0, terms.dev_type.find(' ')));
    REQUIRE(again.time_left == terms.time_left && again.quota == terms.quota);
    REQUIRE(again.interim_interval == terms.interim_interval);
    const SessionSoFar& so_far_again = *restored[0].so_far;
    REQUIRE(so_far_again.session_id == so_far.session_id && so_far_again.time_used == so_far.time_used);
    REQUIRE(so_far_again.down_total == so_far.down_total && so_far_again.up_total == so_far.up_total);
}

}  // namespace

FUZZ(input) {
    for (const auto& saved : parse_backup(input)) require_one_faithful_line(saved);
    // A guest chooses its user name.
    if (!input.empty()) require_one_faithful_line({{std::string(input), Ipv4(10, 200, 0, 7)}, std::nullopt});
}

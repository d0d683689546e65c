#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "clients/client_table.h"
#include "clients/device_whitelist.h"
#include "common/arp.h"
#include "common/clock.h"
#include "common/guarded.h"
#include "common/process.h"
#include "common/uci.h"
#include "config/config_file.h"
#include "config/profile.h"
#include "firewall/firewall.h"
#include "firewall/whitelists.h"
#include "hotspot/accounting.h"
#include "hotspot/group_announcer.h"
#include "hotspot/roaming.h"
#include "hotspot/sessions.h"
#include "radius/service.h"

namespace kelvaro {

struct LoginResult {
    enum class Outcome {
        accepted,
        rejected,
        radius_timeout,
        radius_error,  // the request could not be queued
        no_slot,       // also when the hotspot was stopped meanwhile
    };

    Outcome outcome;
    Grant grant;    // when accepted: what RADIUS gave, which a small quota may have throttled in
    Client client;  // the session
};

// The hotspot as the rest of the daemon sees it. Any thread may call. Changes take turns, so a call may wait for
// another's commands; none waits for a guest.
class Hotspot {
public:
    struct Parts {
        Runner& runner;
        Uci& uci;
        Clock& clock;
        const Profile& profile;
        const ConfigFile& config;
        const ArpTable& arp;
        const Whitelists& whitelists;
        ClientTable& clients;
        RadiusService& radius;
        std::string state_directory = "/tmp";  // for what must outlive the process, but not a reboot
    };

    // Runs no command. The switch starts as the configuration's autostart.
    explicit Hotspot(const Parts& parts);

    // Until this is called, nothing is announced.
    void announce_to(GroupAnnouncer& group);

    // Never waits.
    bool hotspot_enabled() const { return hotspot_enabled_; }

    void hotspot_start();
    void hotspot_stop();
    // Asks the kernel, which disagrees with the switch when the commands of a start or stop have failed.
    bool holds_guests() { return firewall_.standing(); }

    // For start-up and planned exits: these leave the switch as it is.
    // DoNAT builds the captive firewall, with nobody logged in whatever an earlier run has left.
    void DoNAT();
    // UndoNAT ends every session and removes the captive firewall. No session begins afterwards.
    void UndoNAT();
    // ReloadHS takes over the firewall of the previous run, or rebuilds it, and brings the saved sessions back.
    void ReloadHS();
    // Before the process ends on purpose, when the hotspot is on: every session ends, and no session begins
    // afterwards. For good, the captive firewall goes too (UndoNAT). For an update it stays: until the next run takes
    // it over, only the device whitelist and the walled garden pass, or every stranger would while the watchdog
    // downloads.
    enum class Leaving { for_good, for_update };
    void leave(Leaving how);
    // Some session of the previous run goes on, so RADIUS must not hear that all of ours have ended. Never waits.
    bool restored_sessions() const { return restored_sessions_; }

    // Asks RADIUS, which may take 8.25 s. An accepted guest's traffic passes by the time this returns.
    LoginResult login(const Credentials& guest, const std::string& dev_type);

    // False when the address has no session.
    bool logout(Ipv4 ip);
    // Ends the session at the naming's address only when the rest of the naming fits it too.
    DisconnectOutcome disconnect(const SessionNaming& naming);
    // Slows the guest down, or gives it its session's speeds again.
    bool speed_limit(Ipv4 ip, bool throttle);

    // Lets a device of the device whitelist through at this address. False, without waiting, for any other device.
    bool admit_device(const Mac& mac, Ipv4 ip);

    // Never waits.
    bool is_whitelisted(const Mac& mac) const { return devices_.devwl_find_by_mac(mac).has_value(); }

    // Once a second: meters the sessions, ends and throttles them, reports and saves.
    void accounting_tick();

    Roaming& roaming() { return roaming_; }

private:
    void start_afresh(Sessions& sessions);
    void build();
    void tear_down(Sessions& sessions);
    void restore_sessions(Sessions& sessions);
    std::vector<Station> restore_devices();
    CaptiveSettings captive_settings() const;

    const Parts parts_;
    Firewall firewall_;
    DeviceWhitelist devices_;
    Guarded<Sessions> sessions_;  // to hold it is to have the turn
    Accounting accounting_;
    Roaming roaming_;
    std::atomic<bool> hotspot_enabled_;
    std::atomic<bool> restored_sessions_{false};
};

}  // namespace kelvaro

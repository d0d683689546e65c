#include "service/timer.h"

#include "common/lifetime.h"
#include "common/log.h"
#include "device/board.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

// A daemon that has come back from a failed update must not try the next one five minutes later, for ever.
bool booted_recently() { return uptime_seconds().value_or(0) < 600; }

}  // namespace

void Timer::timer_thread() {
    // The server would close every session of ours, those that a reload has restored and that go on included.
    if (!gateway_.radius.radius_online() && !gateway_.hotspot.restored_sessions()) {
        gateway_.radius.radius_send_accounting_on(false);
    }

    TimerSchedule schedule;
    const Instant start = device_.clock.now();
    for (;;) {
        pass(schedule.next_pass());
        // Passes keep to whole seconds, so their own length adds no drift.
        device_.clock.pause(std::chrono::ceil<std::chrono::milliseconds>(1s - (device_.clock.now() - start) % 1s));
    }
}

void Timer::pass(const DueChores& due) {
    if (due.early_update_check && booted_recently()) check_for_update();
    if (due.clock_and_update_check) {
        gateway_.controller.kctrl_utc_time_set();
        check_for_update();
    }
    if (gateway_.hotspot.hotspot_enabled()) gateway_.hotspot.accounting_tick();

    const bool page_is_open = device_.status.advance_admin_status_window();
    if (due.uptime_and_users && page_is_open) device_.status.refresh_uptime_users(gateway_.clients.client_count_get());
    if (due.peer_link_recovery) restart_if_uplink_has_come();
    if (due.status_and_probe) {
        refresh_status(page_is_open);
        peer_link_.try_set_up();
    }
    flush_radius_queue_on_alarm();
}

// The watchdog installs the update when it finds us gone.
void Timer::check_for_update() {
    if (!device_.firmware.update_check(device_.config.hotspot_config()->auto_update != 0)) return;
    gateway_.hotspot.leave(Hotspot::Leaving::for_update);
    KELVARO_LOG(LOG_INFO, "auto_update");
    end_process(0);
}

// A start without an uplink could not resolve the portal's name for the walled garden, so all is built anew.
void Timer::restart_if_uplink_has_come() {
    if (!peer_link_.address_has_come()) return;
    gateway_.hotspot.leave(Hotspot::Leaving::for_good);
    log_msg(LOG_ERR, kInfoTag, 0, 0, "if(tmp_wanip != NULL)");
    end_process(0);
}

void Timer::refresh_status(bool page_is_open) {
    if (page_is_open) device_.status.refresh_status_info();
    gateway_.radius.refresh_status_text();
    if (page_is_open) gateway_.radius.radius_send_accounting_on(true);
}

void Timer::flush_radius_queue_on_alarm() {
    RadiusClient& client = gateway_.radius_client;
    if (!client.radius_alarm_get()) return client.radius_retransmit();
    KELVARO_LOG(LOG_WARNING, "Alarm called");
    client.radius_timeout1();
    client.radius_alarm_set(false);
}

}  // namespace kelvaro

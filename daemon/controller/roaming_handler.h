#pragma once

#include "controller/group_state.h"
#include "controller/ports.h"
#include "hotspot/roaming.h"

namespace kelvaro {

// Passes the group's news about guests to the hotspot, and logs what came of it.
class RoamingHandler final : public MessageHandler {
public:
    RoamingHandler(const SharedGroup& group, Roaming& roaming) : group_(group), roaming_(roaming) {}

    void apply(MessageType type, const Fields& fields) override;

private:
    void kctrl_msg_handle_logged_device(const Fields& fields);
    void kctrl_msg_handle_user_active(const Fields& fields);
    void kctrl_msg_handle_user_logout(const Fields& fields);
    void kctrl_msg_handle_device_event(const Fields& fields);
    void kctrl_msg_handle_kick_user(const Fields& fields);
    void take_over(const SessionTerms& session);

    const SharedGroup& group_;
    Roaming& roaming_;
};

}  // namespace kelvaro

#pragma once

#include <bitset>
#include <map>
#include <string>
#include <vector>

#include "clients/rate.h"
#include "clients/slot_plan.h"
#include "common/process.h"
#include "config/profile.h"

namespace kelvaro {

// The guests' speed limits: an HTB class with its filter for the download, a policer for the upload.
class Shaper {
public:
    Shaper(Runner& runner, const Profile& profile) : runner_(runner), profile_(profile) {}

    void load_modules();

    // Each also drops every limit there is, those of an earlier run included.
    void reset_roots();
    void remove_roots();

    // Replaces the limits that the slot has. No other guest's are touched.
    void shape(const Slot& slot, const Rate& down, const Rate& up);
    void unshape(const Slot& slot);

private:
    struct Shaped {
        unsigned node;  // of both its filters, on each of its devices
        bool download;
        bool upload;
        Rate down;  // as its class was added, since a class is deleted with its rate
    };

    std::vector<std::string> staff_devices() const;
    std::vector<std::string> all_devices() const;
    std::vector<std::string> devices_of(const Slot& slot) const;
    unsigned take_node();
    bool limit_download(const std::string& device, const Slot& slot, unsigned node, const Rate& rate);
    bool limit_upload(const std::string& device, const Slot& slot, unsigned node, const Rate& rate);

    Runner& runner_;
    const Profile& profile_;
    std::map<Ipv4, Shaped> shaped_;
    std::bitset<0x1000> taken_nodes_;  // a u32 handle has twelve bits for the node
};

}  // namespace kelvaro

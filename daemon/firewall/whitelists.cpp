#include "firewall/whitelists.h"

#include <utility>

#include "common/files.h"
#include "common/lifetime.h"
#include "common/log.h"
#include "common/text.h"

namespace kelvaro {
namespace {

std::string load(const std::string& path, const char* complaint) {
    auto text = read_file(path);
    if (!text) {
        KELVARO_LOG(LOG_ERR, "%s", complaint);
        end_process(1);
    }
    return std::move(*text);
}

// A comment begins with "#", and so parses as neither kind of address.
template <typename Address>
std::vector<Address> entries_of(const std::string& text) {
    std::vector<Address> entries;
    for (const auto line : split_lines(text)) {
        if (const auto address = Address::parse(strip_blanks(line))) entries.push_back(*address);
    }
    return entries;
}

}  // namespace

Whitelists::Whitelists(std::string garden_path, std::string device_path)
    : garden_path_(std::move(garden_path)), device_path_(std::move(device_path)) {}

// Both read with the lock held, so that of two loads at once the later file wins.
void Whitelists::load_whitelist() {
    const auto text = whitelist_text_.lock();
    *text = load(garden_path_, "File error /etc/whitelist.tx");
}

void Whitelists::load_dev_whitelist() {
    const auto text = devwhitelist_text_.lock();
    *text = load(device_path_, "File error /etc/devwhitelist.txt");
}

std::vector<Ipv4> Whitelists::garden_addresses() const {
    return entries_of<Ipv4>(read_file(garden_path_).value_or(""));
}

DeviceEntries Whitelists::device_entries() const {
    const std::string text = read_file(device_path_).value_or("");
    return {entries_of<Ipv4>(text), entries_of<Mac>(text)};
}

}  // namespace kelvaro

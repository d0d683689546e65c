#include "device/board.h"

#include <sys/reboot.h>
#include <unistd.h>

#include <thread>

#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {

std::string read_board_model(const std::string& cpuinfo) {
    constexpr std::size_t kLongestModel = 255;
    const std::string text = read_file(cpuinfo).value_or("");
    std::string_view model = settings::kDefaultModel;
    for (const auto line : split_lines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "machine") continue;
        if (const auto value = trim(line.substr(colon + 1)); !value.empty()) model = value;
    }
    return std::string(model.substr(0, kLongestModel));
}

std::string lan_bridge_name(Runner& runner) {
    const std::string listing = runner.output_of({"brctl", "show"}).value_or("");
    const auto lines = split_lines(listing);
    constexpr std::size_t kBelowTitles = 1;
    const auto words = str_tokenize(lines.size() > kBelowTitles ? lines[kBelowTitles] : "", " \t");
    return std::string(words.empty() ? "br-lan" : words.front());
}

std::optional<std::string> fetch_public_address(Runner& runner) {
    constexpr std::size_t kLongestAnswer = 31;
    auto address =
        runner.first_line_of({"wget", "-q", "-T", "3", "-O", "-", settings::public_address_url}, kLongestAnswer);
    if (address == "") return std::nullopt;
    return address;
}

std::optional<std::int32_t> uptime_seconds(const std::string& path) {
    const std::string line = read_first_line(path, 127).value_or("");
    return parse_number<std::int32_t>(split(line, '.').front());
}

std::string get_uptime_text(std::int32_t seconds) {
    const int days = seconds / 86400;
    return (days > 0 ? str_format("%dd ", days) : "") +
           str_format("%02dh %02dm %02ds\n", seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60);
}

void reboot_device(std::chrono::seconds wait) {
    ::sync();
    std::this_thread::sleep_for(wait);
    ::reboot(RB_AUTOBOOT);
}

}  // namespace kelvaro

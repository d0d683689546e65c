#include "controller/time_page.h"

#include "common/settings.h"
#include "common/text.h"
#include "controller/group_log.h"

namespace kelvaro {
namespace {

std::optional<std::string> kctrl_utc_time_fetch(Runner& runner) {
    const auto url = str_format("http://%s:8888/ap/utctime", settings::kControllerHost);
    auto time = runner.first_line_of({"wget", "-q", "-T", "3", "-O", "-", url}, 31);
    if (time && !time->empty()) return time;
    KELVARO_GROUP_ERROR("%s", time ? "Can't read UTC TIME buffer" : "Can't open UTC TIME link");
    return std::nullopt;
}

}  // namespace

bool set_clock_from_time_page(Runner& runner) {
    const auto time = kctrl_utc_time_fetch(runner);
    if (!time) {
        KELVARO_GROUP_ERROR("Can't read UTC TIME str");
        return false;
    }
    const std::string output = runner.output_of({"date", "--set=" + *time}, Output::capture_with_errors).value_or("");
    const std::string line = first_line(output, 63);
    if (line.empty()) {
        KELVARO_GROUP_ERROR("Can't read UTC TIME buffer %d", output.empty() ? 3 : 2);
        return false;
    }
    if (contains(line, "date:")) {
        KELVARO_GROUP_ERROR("Set Date Fail: %s", line.c_str());
        return false;
    }
    KELVARO_GROUP_INFO("UTC TIME: %s", line.c_str());
    return true;
}

}  // namespace kelvaro

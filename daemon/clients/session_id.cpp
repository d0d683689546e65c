#include "clients/session_id.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "common/crypto.h"
#include "common/text.h"

namespace kelvaro {

std::string SessionIds::next(std::int64_t unix_time) {
    if (unix_time > second_ || unused_.empty()) {
        second_ = std::max(unix_time, second_ + 1);
        unused_.resize(80);
        std::iota(unused_.begin(), unused_.end(), 20);
    }
    std::swap(unused_[static_cast<unsigned char>(random_bytes(1)[0]) % unused_.size()], unused_.back());
    const int number = unused_.back();
    unused_.pop_back();

    const auto time = static_cast<std::time_t>(second_);
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    return str_format("%2d%02d%02d%02d%02d%02d%d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100, utc.tm_hour,
                      utc.tm_min, utc.tm_sec, number);
}

}  // namespace kelvaro

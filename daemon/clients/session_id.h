#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro {

// Makes Acct-Session-Ids: the UTC time in twelve characters and a random number from 20 to 99. None comes twice: when
// a second's numbers run out, or the clock is set back, the ids run ahead of the clock.
class SessionIds {
public:
    std::string next(std::int64_t unix_time);

private:
    std::int64_t second_ = -1;
    std::vector<int> unused_;
};

}  // namespace kelvaro

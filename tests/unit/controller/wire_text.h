#pragma once

#include <string>

#include "common/text.h"

namespace kelvaro {

// A message spelled out without the code under test: wire("2070", "|0640010") has the kind 2, the type 070 and one
// field, with "|" for the TAB.
inline std::string wire(const std::string& kind_and_type, const std::string& body) {
    return '\x01' + kind_and_type.substr(0, 1) + '\x05' + kind_and_type.substr(1) + '\x02' +
           str_replace(body, "|", "\t") + "\x03\x04";
}

}  // namespace kelvaro

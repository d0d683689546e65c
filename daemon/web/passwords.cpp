#include "web/passwords.h"

#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/text.h"

namespace kelvaro {

std::string mg_md5(std::initializer_list<std::string_view> texts) { return to_hex(md5(texts)); }

bool mg_modify_passwords_file(const std::string& path, std::string_view realm, std::string_view user,
                              std::string_view password) {
    if (user.empty() || contains(user, ":") || has_control_character(user)) return false;

    const std::string key = concat({user, ":", realm, ":"});
    const std::string record = key + mg_md5({key, password}) + '\n';
    if (!file_exists(path)) return replace_file(path, record, 0600);

    return edit_file(path, [&](const std::string& before) {
        std::string after;
        bool found = false;
        for (const auto line : split_lines(before)) {
            const bool users_own = starts_with(line, key);
            after += users_own ? record : std::string(line) + '\n';
            found = found || users_own;
        }
        return found ? after : after + record;
    });
}

}  // namespace kelvaro
